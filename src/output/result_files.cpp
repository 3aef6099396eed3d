#include "output/result_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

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

// The "%lf " text of every walker position -N..N, formatted once, each in a
// fixed 16-byte slot so that copying it into a line is a single move.
struct position_text {
  char text[16];
  int len;  // 0: too long for the slot, the line is formatted whole
};

struct position_texts {
  int N = 0;
  std::vector<position_text> slot;  // slot[k + N] for position k

  // The text of x, or nullptr when x is not one of the positions (not an
  // integer, out of range, -0.0 or NaN); such a line is formatted whole.
  const position_text* find(double x) const {
    if (!(x >= -N && x <= N)) return nullptr;
    const int k = static_cast<int>(x);
    if (std::bit_cast<std::uint64_t>(static_cast<double>(k)) != std::bit_cast<std::uint64_t>(x))
      return nullptr;
    const position_text& t = slot[static_cast<std::size_t>(k + N)];
    return t.len > 0 ? &t : nullptr;
  }
};

position_texts make_position_texts(int N) {
  position_texts p;
  p.N = std::max(N, 0);
  p.slot.resize(static_cast<std::size_t>(2 * p.N + 1));
  for (int k = -p.N; k <= p.N; ++k) {
    position_text& t = p.slot[static_cast<std::size_t>(k + p.N)];
    const int len = std::snprintf(t.text, sizeof t.text, "%lf ", static_cast<double>(k));
    t.len = len > 0 && len < static_cast<int>(sizeof t.text) ? len : 0;
  }
  return p;
}

// The text of one block of lines. Its storage is kept from one round of
// blocks to the next and only grows.
struct line_buffer {
  std::unique_ptr<char[]> data;
  std::size_t cap = 0, used = 0;

  // Where the next n bytes go; the caller advances `used` by what it wrote.
  char* room(std::size_t n) {
    if (cap - used < n) {
      const std::size_t c = std::max(2 * cap, used + n);
      std::unique_ptr<char[]> d = std::make_unique_for_overwrite<char[]>(c);
      if (used > 0) std::memcpy(d.get(), data.get(), used);
      data = std::move(d);
      cap = c;
    }
    return data.get() + used;
  }
  void append(const std::string& s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    used += s.size();
  }
};

// Bytes one line may take in place: two position slots, the probability's
// text (up to value_room), " \n" and the slack of the 16-byte moves.
constexpr int value_room = 128;
constexpr std::size_t line_room = 16 + 16 + value_room + 16;

// Formats lines [begin, end) exactly as fprintf(f, "%lf %lf %lf \n", ...)
// would, one after another, into out.
void format_lines(const context& ctx, const std::vector<double>& values, int begin, int end,
                  const position_texts& positions, const position_text& zero_tail,
                  line_buffer& out) {
  for (int n = begin; n < end; ++n) {
    const double x = ctx.x[n], y = ctx.y[n], v = values[n];
    char* const line = out.room(line_room);
    const position_text* xt = positions.find(x);
    const position_text* yt = positions.find(y);
    if (xt == nullptr || yt == nullptr) {
      const int len = std::snprintf(line, value_room, "%lf %lf %lf \n", x, y, v);
      if (len > 0 && len < value_room)
        out.used += static_cast<std::size_t>(len);
      else
        out.append(fallback_line(x, y, v));
      continue;
    }
    char* p = line;
    std::memcpy(p, xt->text, 16);
    p += xt->len;
    std::memcpy(p, yt->text, 16);
    p += yt->len;
    if (std::bit_cast<std::uint64_t>(v) == 0 && zero_tail.len > 0) {
      // Outside the light cone and on the wrong parity the probability is
      // exactly +0.0, whose text never changes.
      std::memcpy(p, zero_tail.text, 16);
      p += zero_tail.len;
    } else {
      const int len = std::snprintf(p, value_room, "%lf", v);
      if (len <= 0 || len >= value_room) {
        out.append(fallback_line(x, y, v));
        continue;
      }
      p += len;
      *p++ = ' ';
      *p++ = '\n';
    }
    out.used += static_cast<std::size_t>(p - line);
  }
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
  const position_texts positions = make_position_texts(ctx.N);
  position_text zero_tail{};
  zero_tail.len = std::snprintf(zero_tail.text, sizeof zero_tail.text, "%lf \n", 0.0);
  if (zero_tail.len >= static_cast<int>(sizeof zero_tail.text)) zero_tail.len = 0;  // not cached
  // Lines are formatted in blocks on all threads and written in order: the
  // file is the same as one fprintf per line. A round of a few blocks at a
  // time keeps the text held in memory small; one thread writes the previous
  // round while the others format the next.
  constexpr int block = 4096, blocks_at_once = 32;
  std::vector<line_buffer> text(2 * blocks_at_once);
  const auto write_round = [&](int round) {
    for (int b = 0; b < blocks_at_once; ++b) {
      const line_buffer& t = text[(round % 2) * blocks_at_once + b];
      if (t.used > 0) std::fwrite(t.data.get(), 1, t.used, f);
    }
  };
  int round = 0;
  for (int first = 0; first < lines; first += block * blocks_at_once, ++round) {
#pragma omp parallel if (lines > block)
    {
#pragma omp single nowait
      if (round > 0) write_round(round - 1);
#pragma omp for schedule(dynamic, 1)
      for (int b = 0; b < blocks_at_once; ++b) {
        line_buffer& out = text[(round % 2) * blocks_at_once + b];
        out.used = 0;
        const int begin = first + b * block;
        const int end = std::min(lines, begin + block);
        if (begin >= end) continue;
        out.room(static_cast<std::size_t>(end - begin) * 40);
        format_lines(ctx, values, begin, end, positions, zero_tail, out);
      }
    }
  }
  if (round > 0) write_round(round - 1);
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
