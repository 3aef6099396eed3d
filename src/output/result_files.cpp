#include "output/result_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "walk/lattice.h"

namespace duowalk {

namespace {

const char* const output_dir = "Output/";

std::string output_path(const char* title) { return std::string(output_dir) + title; }

// Closes f and says whether every byte reached the file.
bool finish(std::FILE* f, const std::string& path) {
  const bool write_failed = std::ferror(f) != 0;
  const bool close_failed = std::fclose(f) != 0;
  if (write_failed || close_failed) {
    std::fprintf(stderr, "duowalk: error: could not write %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

// A node line too long for the fixed buffer (a value beyond 1e100).
std::string fallback_line(double x, double y, double v) {
  const int len = std::snprintf(nullptr, 0, "%lf %lf %lf \n", x, y, v);
  std::string line(static_cast<std::size_t>(len) + 1, '\0');
  std::snprintf(line.data(), line.size(), "%lf %lf %lf \n", x, y, v);
  line.pop_back();
  return line;
}

}  // namespace

std::vector<result_series> series_files(const context& ctx) {
  return {
      {"Von_Newman_entropy of coin state", &ctx.S_c},
      {"Shannon_entropy of coin state", &ctx.H_c},
      {"mean_x", &ctx.mean_x},
      {"mean_y", &ctx.mean_y},
      {"xy_cov", &ctx.xy_cov},
      {"mean_dist", &ctx.mean_dist},
      {"S_x", &ctx.S_x},
      {"S_y", &ctx.S_y},
      {"H_x", &ctx.H_x},
      {"H_y", &ctx.H_y},
      {"E_f", &ctx.E_f},
      {"I_xy", &ctx.I_xy},
      {"Iv_xy", &ctx.Iv_xy},
      {"H_xy", &ctx.H_xy},
      {"one Shot probability to hit", &ctx.one_shot_prob_hit},
      {"Average hitting time ", &ctx.av_hitting_time},
      {"First time to hit", &ctx.first_time_hit},
      {"Concurrence hitting time", &ctx.concurrent_hit_time},
      {"entropy of truncated measurements for particle 2 given particle 1", &ctx.S_y_pi},
      {"Quantum Discord", &ctx.quantum_discord},
  };
}

bool plot3D(const context& ctx, const char* title, const std::vector<double>& values, int lines) {
  const std::string path = output_path(title);
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    std::printf("\n não abriu ficheiro nenhum \n");
    std::fprintf(stderr, "duowalk: error: cannot create %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  // Lines are formatted in blocks on all threads, then written in order: the
  // file is the same as one fprintf per line. A few blocks at a time keep the
  // text held in memory small.
  constexpr int block = 4096, blocks_at_once = 32;
  std::vector<std::string> text(blocks_at_once);
  for (int first = 0; first < lines; first += block * blocks_at_once) {
#pragma omp parallel for schedule(static) if (lines > block)
    for (int b = 0; b < blocks_at_once; ++b) {
      std::string& out = text[b];
      out.clear();
      char line[128];
      const int begin = first + b * block;
      const int end = std::min(lines, begin + block);
      for (int n = begin; n < end; ++n) {
        const int len =
            std::snprintf(line, sizeof line, "%lf %lf %lf \n", ctx.x[n], ctx.y[n], values[n]);
        if (len > 0 && len < static_cast<int>(sizeof line))
          out.append(line, static_cast<std::size_t>(len));
        else
          out += fallback_line(ctx.x[n], ctx.y[n], values[n]);
      }
    }
    for (const std::string& t : text) std::fwrite(t.data(), 1, t.size(), f);
  }
  return finish(f, path);
}

bool plot2D(const char* title, const std::vector<double>& t, const std::vector<double>& v,
            int lines) {
  const std::string path = output_path(title);
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    std::fprintf(stderr, "duowalk: error: cannot create %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  for (int e = 0; e < lines; ++e) std::fprintf(f, "%lf %lf \n", t[e], v[e]);
  return finish(f, path);
}

bool plots(context& ctx) {
  for (int n = 0; n < ctx.Nodes2D; ++n) ctx.P_av[n] = ctx.P_av[n] / ctx.steps;
  int pos[2];
  for (int n = 0; n < ctx.Nodes2D; ++n) {
    bijinv(ctx, pos, n);
    ctx.x[n] = pos[0];
    ctx.y[n] = pos[1];
  }
  bool ok = plot3D(ctx, node_file_titles[0], ctx.P_av, ctx.Nodes);
  ok = plot3D(ctx, node_file_titles[1], ctx.P, ctx.Nodes) && ok;
  std::vector<double> time(static_cast<std::size_t>(ctx.steps));
  for (int t = 0; t < ctx.steps; ++t) time[t] = t;
  for (const result_series& s : series_files(ctx))
    ok = plot2D(s.title, time, *s.values, ctx.steps) && ok;
  return ok;
}

std::string prepare_output_dir() {
  struct stat st {};
  if (stat("Output", &st) != 0) {
    if (mkdir("Output", 0777) != 0)
      return std::string("cannot create the folder Output/: ") + std::strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    return "Output exists and is not a folder";
  }
  const char* probe = "Output/.duowalk-write-check";
  std::FILE* f = std::fopen(probe, "w");
  if (f == nullptr) return std::string("cannot write into Output/: ") + std::strerror(errno);
  std::fclose(f);
  std::remove(probe);
  return "";
}

}  // namespace duowalk
