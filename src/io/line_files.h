// Files of one line per value, "%lf %lf %lf \n" each, as fprintf gives it:
// the node files (per node of the torus: walker 1's position, walker 2's,
// the probability) and the files of one walker's distribution at every
// instant (per instant and position: t, i, the probability). They are
// formatted without printf, in blocks on several threads, and written side
// by side into staged files (io/staged_files.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "io/staged_files.h"
#include "model/lattice.h"

namespace duowalk {

// How the lines of a file are numbered: by node of the torus (a node file),
// or by instant and position of one walker (line t (2N + 1) + i + N).
enum class line_kind { node, instant };

// One file of lines being written: its values, one a line, its folder's
// staged files and its index among them (-1 until it is created).
struct line_file {
  line_file(const char* t, std::span<const double> v, int n, line_kind how = line_kind::node)
      : title(t), values(v), lines(n), kind(how) {}
  const char* title;
  std::span<const double> values;
  int lines;
  line_kind kind;
  staged_files* out = nullptr;
  int k = -1;
  int from = 0;  // the lines before are in the file already
};

// The text of a run of lines. Its storage is kept from one run to the next
// and only grows. Neighbouring blocks of a file are formatted by different
// threads at once: each buffer takes a cache line of its own, so that
// `used`, advanced at every line, does not bounce between them.
struct alignas(64) line_buffer {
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

// The lines of the files of one lattice, the positions' texts made once.
class line_formatter {
 public:
  explicit line_formatter(const lattice& lat);
  ~line_formatter();
  // Appends lines [begin, end) of f to out, f.values[n - first] the value of
  // line n.
  void append(const line_file& f, int first, int begin, int end, line_buffer& out) const;
  // The text of the whole of f when every probability takes eight
  // characters, as any in [0, 10) does: what to set aside for it. Zero when a
  // node file holds fewer lines than the lattice has nodes.
  std::size_t bytes(const line_file& f) const;

 private:
  struct texts;
  lattice lat_;
  std::unique_ptr<const texts> texts_;
};

// The room one line is given in a buffer, and what write_line_files holds
// of text at once for `files` files on one thread.
inline constexpr std::size_t line_bytes = 40;
std::size_t line_files_text_bytes(int files);

// Writes the files of lines together, whichever folders they go to: of
// each, lines [from, lines), with room set aside when from is 0. Lines
// are formatted in blocks on a team of `team` threads (those the walk
// started, or 1 on a thread of its own) and written in order, so each file
// is the same as one fprintf per line. A round takes a few blocks of every
// file at a time, which keeps the text held in memory small; while the team
// formats the next round, each file's writer thread writes that file's part
// of the previous one, and flushes the file once its last part is written.
// Every file is created before (in its out) with room set aside for its
// text; a fault is left in its out, and stop is asked between rounds. False
// when stopped, every temporary of the folders removed.
bool write_line_files(const lattice& lat, std::vector<line_file>& files, const stop_request& stop,
                      int team);

}  // namespace duowalk
