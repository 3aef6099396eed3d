// The files a run writes while its walk goes on, on a thread of their own
// behind the walk: each snapshot's node file (<DIR>/snapshots/) as soon as
// its instant is complete, and each walker's distribution at every instant
// (<DIR>/Marginal_x, Marginal_y) instant by instant. They are staged like
// every result file and put in place with the run's others
// (result_folders::add), never before; what the writer did not take is
// written then, from the run's results, with the rest.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/line_files.h"
#include "io/staged_files.h"
#include "model/lattice.h"

namespace duowalk {

class walk_files {
 public:
  // For a walk on lat with `instants` instants, into folder (which exists):
  // the marginal files when marginals, the snapshots, into folder/snapshots
  // (which exists too), when snapshots. Constructed and destroyed on the
  // thread that writes the run's other files.
  walk_files(const std::string& folder, const lattice& lat, int instants, bool marginals,
             bool snapshots);
  ~walk_files();  // waits for the writer; removes what was not put in place
  walk_files(const walk_files&) = delete;
  walk_files& operator=(const walk_files&) = delete;

  // What such a writer holds of what it is handed while the walk goes on:
  // a snapshot's copy and the text of its blocks, the queue of instants and
  // the text of a few thousand lines, in bytes.
  static std::uint64_t held_bytes(const lattice& lat, int instants, bool marginals, bool snapshots);

  // Hands over the complete joint distribution of instant t. When the
  // writer is free it is copied and its file written behind the caller
  // (true); while the writer is busy nothing is taken (false): that
  // instant's file is written at the end with the rest.
  bool take_snapshot(int t, std::span<const double> P);
  // Hands over each walker's distribution at instant t, the instants in
  // order from 0: copied into a queue whose lines the writer appends to the
  // files. Once the queue is full the writer takes no more, and the lines of
  // the instants after are written at the end.
  void take_marginals(int t, std::span<const double> P_x, std::span<const double> P_y);

  // Waits for the writer. Then: the staged files of the folder (null without
  // the marginals) and of the snapshots' (null without snapshots); the
  // instants whose snapshot is there; and each marginal file as a file of
  // lines whose first `from` lines are there, its values to be set.
  void finish();
  staged_files* folder_files() { return main_ ? &*main_ : nullptr; }
  staged_files* snapshot_folder() { return snaps_ ? &*snaps_ : nullptr; }
  const std::vector<int>& snapshots_written() const { return snapshots_written_; }
  const std::vector<line_file>& marginal_files() const { return marginals_; }

 private:
  void append_marginals();  // on the writer: the queued instants' lines

  lattice lat_;
  line_formatter format_;
  std::optional<staged_files> main_, snaps_;
  // The snapshot being written and the names of the files made.
  std::vector<double> snapshot_;
  std::deque<std::string> names_;
  std::vector<int> snapshots_written_;
  std::atomic<bool> snapshot_busy_{false};
  // The marginal files (Marginal_x, Marginal_y) and the queue of their
  // instants: slot t % slots of queue_ holds instant t's 2 (2N + 1) values.
  std::vector<line_file> marginals_;
  std::vector<double> queue_;
  int instants_ = 0;
  int slots_ = 0;
  std::atomic<int> queued_{0};   // instants copied (by the walk's thread)
  std::atomic<int> written_{0};  // instants appended (by the writer)
  int handed_ = 0;               // instants the writer was asked to append
  bool full_ = false;            // no more instants are taken
  line_buffer text_;
  helper_thread writer_;  // last: done before the rest is destroyed
};

}  // namespace duowalk
