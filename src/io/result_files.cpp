#include "io/result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "io/fixed_six.h"
#include "base/threads.h"
#include "model/lattice.h"
#include "model/observables.h"

namespace duowalk {

namespace {

std::string output_path(const std::string& folder, const char* title) {
  return folder + "/" + title;
}

// Opens path to be written as fopen(path, "w") would, but over what the file
// holds instead of emptying it first; finish() cuts it to what was written.
// A rerun into the same Output/ then writes over the file's cached pages,
// several times faster than freeing them all and taking new ones.
std::FILE* open_result(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

// Cuts off what an earlier, longer file left behind the text just written,
// closes f and says whether every byte reached the file.
bool finish(std::FILE* f, const std::string& path) {
  bool failed = std::fflush(f) != 0 || std::ferror(f) != 0;
  int fault = errno;
  if (!failed) {
    const long end = std::ftell(f);
    struct stat st {};
    if (end < 0 || fstat(fileno(f), &st) != 0 ||
        (S_ISREG(st.st_mode) && st.st_size > end && ftruncate(fileno(f), end) != 0)) {
      failed = true;
      fault = errno;
    }
  }
  if (std::fclose(f) != 0 && !failed) {
    failed = true;
    fault = errno;
  }
  if (failed) {
    std::fprintf(stderr, "duowalk: error: could not write %s: %s\n", path.c_str(),
                 std::strerror(fault));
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

  // The text of position k, or nullptr when it did not fit its slot (the
  // line is then formatted whole).
  const position_text* find(int k) const {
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
void format_lines(const lattice& lat, std::span<const double> values, int begin, int end,
                  const position_texts& positions, const position_text& zero_tail,
                  line_buffer& out) {
  int pos[2];
  for (int n = begin; n < end; ++n) {
    bijinv(lat, pos, n);
    const double x = pos[0], y = pos[1], v = values[n];
    char* const line = out.room(line_room);
    const position_text* xt = positions.find(pos[0]);
    const position_text* yt = positions.find(pos[1]);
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
      int len = fixed_six_text(v, p);
      if (len == 0) len = std::snprintf(p, value_room, "%lf", v);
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

// One node file being written: its lines, where they go, and whether it has
// been opened.
struct node_file {
  node_file(const char* t, std::span<const double> v, int n) : title(t), values(v), lines(n) {}
  const char* title;
  std::span<const double> values;
  int lines;
  std::string path;
  std::FILE* f = nullptr;
};

// Writes the node files together. Lines are formatted in blocks on the
// threads the walk started and written in order, so each file is the same as
// one fprintf per line. A round takes a few blocks of every file at a time,
// which keeps the text held in memory small; while the other threads format
// the next round, one thread per file writes that file's part of the
// previous one, so the files reach the system side by side. Every file is
// opened before the first line is written; false when one could not be
// opened or written completely.
bool write_node_files(const std::string& folder, const lattice& lat,
                      std::vector<node_file>& files) {
  bool ok = true;
  for (node_file& nf : files) {
    nf.path = output_path(folder, nf.title);
    nf.f = open_result(nf.path);
    if (nf.f == nullptr) {
      std::printf("\n não abriu ficheiro nenhum \n");
      std::fprintf(stderr, "duowalk: error: cannot create %s: %s\n", nf.path.c_str(),
                   std::strerror(errno));
      ok = false;
    }
  }
  const position_texts positions = make_position_texts(lat.N);
  position_text zero_tail{};
  zero_tail.len = std::snprintf(zero_tail.text, sizeof zero_tail.text, "%lf \n", 0.0);
  if (zero_tail.len >= static_cast<int>(sizeof zero_tail.text)) zero_tail.len = 0;  // not cached
  // Two blocks per thread and file in a round: the text of two rounds stays a
  // few hundred kilobytes per thread, so the same buffers are reused while
  // still in cache instead of mapping fresh pages for most of the output.
  constexpr int block = 2048;
  const int team = started_team();
  const int blocks_at_once = std::clamp(2 * team, 2, 64);
  const int per_round = block * blocks_at_once;
  const int count = static_cast<int>(files.size());
  int most_lines = 0;
  for (const node_file& nf : files)
    if (nf.f != nullptr) most_lines = std::max(most_lines, nf.lines);
  // text[(round % 2) * count * blocks_at_once + file * blocks_at_once + b]
  std::vector<line_buffer> text(static_cast<std::size_t>(2 * count * blocks_at_once));
  const auto buffer = [&](int round, int file, int b) -> line_buffer& {
    return text[static_cast<std::size_t>(((round % 2) * count + file) * blocks_at_once + b)];
  };
  const auto write_round = [&](int round, int file) {
    std::FILE* f = files[static_cast<std::size_t>(file)].f;
    if (f == nullptr) return;
    for (int b = 0; b < blocks_at_once; ++b) {
      const line_buffer& t = buffer(round, file, b);
      if (t.used > 0) std::fwrite(t.data.get(), 1, t.used, f);
    }
  };
  int round = 0;
  for (int first = 0; first < most_lines; first += per_round, ++round) {
#pragma omp parallel if (team > 1 && most_lines > block) num_threads(team)
    {
      for (int file = 0; file < count; ++file) {
#pragma omp single nowait
        if (round > 0) write_round(round - 1, file);
      }
#pragma omp for schedule(dynamic, 1)
      for (int job = 0; job < count * blocks_at_once; ++job) {
        const int file = job / blocks_at_once, b = job % blocks_at_once;
        const node_file& nf = files[static_cast<std::size_t>(file)];
        line_buffer& out = buffer(round, file, b);
        out.used = 0;
        const int begin = first + b * block;
        const int end = std::min(nf.lines, begin + block);
        if (nf.f == nullptr || begin >= end) continue;
        out.room(static_cast<std::size_t>(end - begin) * 40);
        format_lines(lat, nf.values, begin, end, positions, zero_tail, out);
      }
    }
  }
  if (round > 0) {
#pragma omp parallel for schedule(static, 1) if (count > 1 && team > 1) \
    num_threads(std::min(count, team))
    for (int file = 0; file < count; ++file) write_round(round - 1, file);
  }
  for (node_file& nf : files)
    if (nf.f != nullptr) ok = finish(nf.f, nf.path) && ok;
  return ok;
}

}  // namespace

bool plot3D(const std::string& folder, const lattice& lat, const char* title,
            std::span<const double> values, int lines) {
  std::vector<node_file> files{{title, values, lines}};
  return write_node_files(folder, lat, files);
}

bool plot2D(const std::string& folder, const char* title, const std::vector<double>& t,
            const std::vector<double>& v, int lines) {
  const std::string path = output_path(folder, title);
  std::FILE* f = open_result(path);
  if (f == nullptr) {
    std::fprintf(stderr, "duowalk: error: cannot create %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  for (int e = 0; e < lines; ++e) std::fprintf(f, "%lf %lf \n", t[e], v[e]);
  return finish(f, path);
}

bool write_result_files(const std::string& folder, const result_set& r) {
  std::vector<node_file> node_files;
  for (const node_result& n : node_results)
    node_files.emplace_back(n.file, n.values(r), r.lat.Nodes);
  bool ok = write_node_files(folder, r.lat, node_files);
  std::vector<double> time(static_cast<std::size_t>(r.instants));
  for (int t = 0; t < r.instants; ++t) time[t] = t;
  for (const observable& o : observables)
    if (o.file != nullptr) ok = plot2D(folder, o.file, time, r.series->*o.values, r.instants) && ok;
  return ok;
}

bool write_seeds(const std::string& path, const std::vector<unsigned>& seeds) {
  std::FILE* f = open_result(path);
  if (f == nullptr) {
    std::fprintf(stderr, "duowalk: error: cannot create %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  for (unsigned s : seeds) std::fprintf(f, "%u\n", s);
  return finish(f, path);
}

result_set results_of(const simulation& ctx) {
  return result_set{ctx.lat, ctx.steps, &ctx.series, ctx.dist.P_av, ctx.dist.P};
}

result_set finish_results(simulation& ctx) {
  // Node by node, each on its own: shared out in rows among the threads
  // that the walk has started (the files are written by these too).
  const int n1 = ctx.lat.Nodes1D;
  [[maybe_unused]] const int team = started_team();
#pragma omp parallel for schedule(static) if (team > 1 && n1 >= parallel_min_sites) \
    num_threads(team)
  for (int p = 0; p < n1; ++p)
    for (int n = p * n1; n < (p + 1) * n1; ++n) ctx.dist.P_av[n] = ctx.dist.P_av[n] / ctx.steps;
  return results_of(ctx);
}

bool plots(simulation& ctx) { return write_result_files("Output", finish_results(ctx)); }

std::string prepare_output_dir(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    if (mkdir(folder.c_str(), 0777) != 0)
      return "cannot create the folder " + folder + "/: " + std::strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    return folder + " exists and is not a folder";
  }
  const std::string probe = folder + "/.duowalk-write-check";
  std::FILE* f = std::fopen(probe.c_str(), "w");
  if (f == nullptr) return "cannot write into " + folder + "/: " + std::strerror(errno);
  std::fclose(f);
  std::remove(probe.c_str());
  return "";
}

}  // namespace duowalk
