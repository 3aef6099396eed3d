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
#include "io/staged_files.h"
#include "base/threads.h"
#include "model/lattice.h"
#include "model/observables.h"

namespace duowalk {

namespace {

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

// One node file being written: its lines and its index among the staged
// files (-1 until it is created).
struct node_file {
  node_file(const char* t, std::span<const double> v, int n) : title(t), values(v), lines(n) {}
  const char* title;
  std::span<const double> values;
  int lines;
  int k = -1;
};

// The text of a whole node file when every probability takes eight
// characters, as any in [0, 10) does: what to set aside for it. Zero when the
// file holds fewer lines than the lattice has nodes.
std::size_t node_file_bytes(const lattice& lat, const position_texts& positions, int lines) {
  if (lines != lat.Nodes) return 0;
  std::size_t row = 0;  // the position texts of one walker, -N..N
  for (int k = -positions.N; k <= positions.N; ++k) {
    const position_text* t = positions.find(k);
    row += t != nullptr ? static_cast<std::size_t>(t->len)
                        : static_cast<std::size_t>(std::snprintf(nullptr, 0, "%lf ", double(k)));
  }
  return 2 * static_cast<std::size_t>(lat.Nodes1D) * row +
         static_cast<std::size_t>(lines) * (8 + 2);
}

// Writes the node files together. Lines are formatted in blocks on the
// threads the walk started and written in order, so each file is the same as
// one fprintf per line. A round takes a few blocks of every file at a time,
// which keeps the text held in memory small; while the team formats the next
// round, each file's writer thread writes that file's part of the previous
// one. Every file is created before (out) with room set aside for its text;
// a fault is left in out, and stop is asked between rounds. False when
// stopped, the temporaries removed.
bool write_node_files(staged_files& out, const lattice& lat, std::vector<node_file>& files,
                      const stop_request& stop) {
  const position_texts positions = make_position_texts(lat.N);
  for (const node_file& nf : files)
    if (!out.reserve(nf.k, node_file_bytes(lat, positions, nf.lines))) return true;
  position_text zero_tail{};
  zero_tail.len = std::snprintf(zero_tail.text, sizeof zero_tail.text, "%lf \n", 0.0);
  if (zero_tail.len >= static_cast<int>(sizeof zero_tail.text)) zero_tail.len = 0;  // not cached
  // Two blocks per thread and file in a round, at least 32 (2 MB of text a
  // file, worth handing to a writer thread) and at most 64: the same buffers
  // are reused round after round instead of mapping fresh pages for most of
  // the output.
  constexpr int block = 2048;
  const int team = started_team();
  const int blocks_at_once = std::clamp(2 * team, 32, 64);
  const int per_round = block * blocks_at_once;
  const int count = static_cast<int>(files.size());
  int most_lines = 0;
  for (const node_file& nf : files) most_lines = std::max(most_lines, nf.lines);
  // text[(round % 2) * count * blocks_at_once + file * blocks_at_once + b]
  std::vector<line_buffer> text(static_cast<std::size_t>(2 * count * blocks_at_once));
  const auto buffer = [&](int round, int file, int b) -> line_buffer& {
    return text[static_cast<std::size_t>(((round % 2) * count + file) * blocks_at_once + b)];
  };
  // Each file's writer thread writes a round while the team formats the
  // next, so the files reach the system side by side; whatever ends this
  // function, the writers are done with the text before it is freed.
  struct writes_done {
    staged_files& out;
    ~writes_done() { out.finish_behind(); }
  } const settle{out};
  // written_by[(round % 2) * count + file]: the writer's job of that buffer
  std::vector<std::uint64_t> written_by(static_cast<std::size_t>(2 * count), 0);
  int round = 0;
  for (int first = 0; first < most_lines; first += per_round, ++round) {
    for (int file = 0; file < count; ++file)
      out.wait_behind(files[static_cast<std::size_t>(file)].k,
                      written_by[static_cast<std::size_t>((round % 2) * count + file)]);
    if (out.any_failed()) break;
    if (stop && stop()) {
      out.discard();
      return false;
    }
#pragma omp parallel for schedule(dynamic, 1) if (team > 1 && most_lines > block) num_threads(team)
    for (int job = 0; job < count * blocks_at_once; ++job) {
      const int file = job / blocks_at_once, b = job % blocks_at_once;
      const node_file& nf = files[static_cast<std::size_t>(file)];
      line_buffer& lines = buffer(round, file, b);
      lines.used = 0;
      const int begin = first + b * block;
      const int end = std::min(nf.lines, begin + block);
      if (begin >= end) continue;
      lines.room(static_cast<std::size_t>(end - begin) * 40);
      format_lines(lat, nf.values, begin, end, positions, zero_tail, lines);
    }
    for (int file = 0; file < count; ++file) {
      std::vector<iovec> pieces;
      for (int b = 0; b < blocks_at_once; ++b) {
        const line_buffer& t = buffer(round, file, b);
        if (t.used > 0) pieces.push_back(iovec{t.data.get(), t.used});
      }
      if (!pieces.empty())
        written_by[static_cast<std::size_t>((round % 2) * count + file)] =
            out.write_behind(files[static_cast<std::size_t>(file)].k, std::move(pieces));
    }
  }
  return true;
}

// One line printed with fmt added to text, however long.
template <class... Values>
void append_line(std::string& text, const char* fmt, Values... values) {
  char line[96];
  const int len = std::snprintf(line, sizeof line, fmt, values...);
  if (len > 0 && len < static_cast<int>(sizeof line)) {
    text.append(line, static_cast<std::size_t>(len));
    return;
  }
  std::string wide(static_cast<std::size_t>(len) + 1, '\0');
  std::snprintf(wide.data(), wide.size(), fmt, values...);
  wide.pop_back();
  text += wide;
}

// The text of a series file, "%lf %lf \n" per instant.
std::string series_text(const std::vector<double>& t, const std::vector<double>& v, int lines) {
  std::string text;
  text.reserve(static_cast<std::size_t>(lines) * 20);
  for (int e = 0; e < lines; ++e) append_line(text, "%lf %lf \n", t[e], v[e]);
  return text;
}

// The lines of instants [first, last) of a file of one walker's
// distribution at every instant, "%lf %lf %lf \n" per instant t and position
// i (v[t * (2N + 1) + i + N]), as fprintf gives them: the "%lf " texts of the
// instant and of each position made once, each probability by
// fixed_six_text (printf where it declines).
void marginal_lines(const lattice& lat, const std::vector<double>& v,
                    const position_texts& positions, int first, int last, std::string& text) {
  const int n1 = lat.Nodes1D;
  text.reserve(static_cast<std::size_t>(last - first) * n1 * 32);
  char value[value_room];
  for (int t = first; t < last; ++t) {
    char when[48];
    const int when_len = std::snprintf(when, sizeof when, "%lf ", static_cast<double>(t));
    for (int q = 0; q < n1; ++q) {
      const double x = v[static_cast<std::size_t>(t) * n1 + q];
      const position_text* where = positions.find(q - lat.N);
      int len = fixed_six_text(x, value);
      if (len == 0) len = std::snprintf(value, sizeof value, "%lf", x);
      if (where == nullptr || len <= 0 || len >= value_room) {  // as fprintf has it, whole
        append_line(text, "%lf %lf %lf \n", static_cast<double>(t), static_cast<double>(q - lat.N),
                    x);
        continue;
      }
      text.append(when, static_cast<std::size_t>(when_len));
      text.append(where->text, static_cast<std::size_t>(where->len));
      text.append(value, static_cast<std::size_t>(len));
      text += " \n";
    }
  }
}

// The whole text of such a file: blocks of instants formatted on the
// threads the walk started, then joined in order.
std::string marginal_text(const lattice& lat, const std::vector<double>& v, int instants) {
  const position_texts positions = make_position_texts(lat.N);
  const int per_block = std::max(1, 4096 / std::max(1, lat.Nodes1D));  // instants a block
  const int blocks = (instants + per_block - 1) / per_block;
  std::vector<std::string> parts(static_cast<std::size_t>(blocks));
  [[maybe_unused]] const int team = started_team();
#pragma omp parallel for schedule(dynamic, 1) if (team > 1 && blocks > 1) num_threads(team)
  for (int b = 0; b < blocks; ++b)
    marginal_lines(lat, v, positions, b * per_block, std::min(instants, (b + 1) * per_block),
                   parts[static_cast<std::size_t>(b)]);
  std::size_t size = 0;
  for (const std::string& part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (const std::string& part : parts) text += part;
  return text;
}

// One series file being written: its title, its values and its index among
// the staged files; or another small file and its text.
struct series_file {
  const char* title;
  const std::vector<double>* values;  // or, when null, the file's text as it is:
  const std::string* text = nullptr;
  int k = -1;
};

// Creates the temporary of every file first, each fault reported as the
// files were opened before (a node file's with the console line of old);
// then writes the node files and the series files and flushes them all.
// written: every file is ready in out to be put in place.
write_outcome stage_files(staged_files& out, const std::string& folder, const lattice& lat,
                          std::vector<node_file>& nodes, std::vector<series_file>& series,
                          const std::vector<double>& time, int instants, const stop_request& stop) {
  bool created = true;
  const auto cannot_create = [&](const std::string& name) {
    std::fprintf(stderr, "duowalk: error: cannot create %s/%s: %s\n", folder.c_str(), name.c_str(),
                 std::strerror(errno));
    created = false;
  };
  for (node_file& nf : nodes) {
    nf.k = out.create(nf.title);
    if (nf.k < 0) {
      const int e = errno;
      std::printf("\n não abriu ficheiro nenhum \n");
      errno = e;
      cannot_create(nf.title);
    }
  }
  for (series_file& sf : series) {
    sf.k = out.create(sf.title);
    if (sf.k < 0) cannot_create(sf.title);
  }
  if (!created) {
    out.discard();
    std::fprintf(stderr, "duowalk: note: no file in %s was replaced\n", folder.c_str());
    return write_outcome::failed;
  }
  if (!nodes.empty() && !write_node_files(out, lat, nodes, stop)) return write_outcome::stopped;
  for (const series_file& sf : series) {
    if (out.any_failed()) break;
    if (stop && stop()) {
      out.discard();
      return write_outcome::stopped;
    }
    const std::string text =
        sf.values != nullptr ? series_text(time, *sf.values, instants) : *sf.text;
    out.write(sf.k, text.data(), text.size());
  }
  return out.prepare(stop);
}

// The same, then every file is put in place.
write_outcome write_files(const std::string& folder, const lattice& lat,
                          std::vector<node_file>& nodes, std::vector<series_file>& series,
                          const std::vector<double>& time, int instants, const stop_request& stop) {
  staged_files out(folder);
  const write_outcome staged = stage_files(out, folder, lat, nodes, series, time, instants, stop);
  return staged == write_outcome::written ? out.put_in_place() : staged;
}

// The files of a run into folder, staged in out.
write_outcome stage_result_files(staged_files& out, const std::string& folder, const result_set& r,
                                 const stop_request& stop) {
  std::vector<node_file> nodes;
  for (const node_result& n : node_results) nodes.emplace_back(n.file, n.values(r), r.lat.Nodes);
  std::vector<series_file> series;
  for (const observable& o : observables)
    if (o.file != nullptr) series.push_back({o.file, &(r.series->*o.values)});
  std::deque<std::string> texts;  // of the per-position marginal files
  if (r.marginals)
    for (const marginal_result& m : marginal_results) {
      const std::vector<double>& values = r.series->*m.values;
      if (!m.per_position) {
        series.push_back({m.file, &values});
        continue;
      }
      texts.push_back(marginal_text(r.lat, values, r.instants));
      series.push_back({m.file, nullptr, &texts.back()});
    }
  std::vector<double> time(static_cast<std::size_t>(r.instants));
  for (int t = 0; t < r.instants; ++t) time[t] = t;
  return stage_files(out, folder, r.lat, nodes, series, time, r.instants, stop);
}

// The text of the seeds file, one "%u" line each.
std::string seeds_text(const std::vector<unsigned>& seeds) {
  std::string text;
  for (const unsigned seed : seeds) text += std::to_string(seed) + "\n";
  return text;
}

// An ensemble's own files into folder, staged in out.
write_outcome stage_ensemble_files(staged_files& out, const std::string& folder,
                                   const series_set& error, int instants,
                                   const std::vector<unsigned>& seeds, bool marginals,
                                   const stop_request& stop) {
  std::vector<node_file> nodes;
  std::vector<series_file> files;
  for (const observable& o : observables)
    if (o.file != nullptr) files.push_back({o.file, &(error.*o.values)});
  if (marginals)
    for (const marginal_result& m : marginal_results)
      if (!m.per_position) files.push_back({m.file, &(error.*m.values)});
  const std::string text = seeds_text(seeds);
  files.push_back({"seeds", nullptr, &text});
  std::vector<double> time(static_cast<std::size_t>(instants));
  for (int t = 0; t < instants; ++t) time[t] = t;
  return stage_files(out, folder, lattice{}, nodes, files, time, instants, stop);
}

}  // namespace

bool plot3D(const std::string& folder, const lattice& lat, const char* title,
            std::span<const double> values, int lines) {
  std::vector<node_file> nodes{{title, values, lines}};
  std::vector<series_file> series;
  return write_files(folder, lat, nodes, series, {}, 0, {}) == write_outcome::written;
}

bool plot2D(const std::string& folder, const char* title, const std::vector<double>& t,
            const std::vector<double>& v, int lines) {
  std::vector<node_file> nodes;
  std::vector<series_file> series{{title, &v}};
  return write_files(folder, lattice{}, nodes, series, t, lines, {}) == write_outcome::written;
}

write_outcome write_result_files(const std::string& folder, const result_set& r,
                                 const stop_request& stop) {
  staged_files out(folder);
  const write_outcome staged = stage_result_files(out, folder, r, stop);
  return staged == write_outcome::written ? out.put_in_place() : staged;
}

write_outcome result_folders::add(const std::string& folder, const result_set& r,
                                  const stop_request& stop) {
  return stage_result_files(folders_.emplace_back(folder), folder, r, stop);
}

write_outcome result_folders::add_ensemble(const std::string& folder, const series_set& error,
                                           int instants, const std::vector<unsigned>& seeds,
                                           bool marginals, const stop_request& stop) {
  return stage_ensemble_files(folders_.emplace_back(folder), folder, error, instants, seeds,
                              marginals, stop);
}

write_outcome result_folders::add_snapshots(const std::string& folder, const result_set& r,
                                            const stop_request& stop) {
  const std::size_t nodes = static_cast<std::size_t>(r.lat.Nodes);
  std::deque<std::string> names;
  std::vector<node_file> files;
  for (std::size_t k = 0; k < r.snapshot_times.size(); ++k) {
    names.push_back(snapshot_file(r.snapshot_times[k]));
    files.emplace_back(names.back().c_str(), r.snapshots.subspan(k * nodes, nodes), r.lat.Nodes);
  }
  std::vector<series_file> none;
  return stage_files(folders_.emplace_back(folder), folder, r.lat, files, none, {}, 0, stop);
}

write_outcome result_folders::put_in_place() {
  // Every folder's list first, then the renames: a run killed among them is
  // finished, folder by folder, by the next staging of each.
  for (staged_files& f : folders_)
    if (!f.list_names()) return write_outcome::failed;
  for (staged_files& f : folders_)
    if (f.rename_listed() != write_outcome::written) return write_outcome::failed;
  folders_.clear();
  return write_outcome::written;
}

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
