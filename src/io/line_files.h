// Files of one line per value, "%lf %lf %lf \n" each, as fprintf gives it:
// the node files (per node of the torus: walker 1's position, walker 2's,
// the probability) and the files of one walker's distribution at every
// instant (per instant and position: t, i, the probability). They are
// formatted without printf, in blocks on several threads, and written side
// by side into staged files (io/staged_files.h).
#pragma once

#include <span>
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
};

// Writes the files of lines together, whichever folders they go to. Lines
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
