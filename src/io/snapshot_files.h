// The snapshots of one walk, node files Probability_Distribution_<t>, in
// their folder (<DIR>/snapshots): staged like every result file and put in
// place with the run's others (result_folders::add), never before. Those
// handed over while the walk goes on are formatted and written then, on a
// thread of their own behind the walk, so that the end of the run has only
// the rest to write.
#pragma once

#include <atomic>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "io/staged_files.h"
#include "model/lattice.h"

namespace duowalk {

class snapshot_files {
 public:
  // The snapshots of a walk on lat into folder, which exists. Constructed
  // and destroyed on the thread that writes the run's other files.
  snapshot_files(std::string folder, const lattice& lat);
  ~snapshot_files();  // waits for the writer; removes what was not put in place
  snapshot_files(const snapshot_files&) = delete;
  snapshot_files& operator=(const snapshot_files&) = delete;

  // Hands over the complete joint distribution of instant t. When the
  // writer is free it is copied and its file written behind the caller
  // (true); while the writer is still busy with an earlier one, nothing is
  // taken (false): that instant's file is written at the end with the rest.
  // Called from one thread at a time.
  bool hand_over(int t, std::span<const double> P);

  // Waits for the writer: the instants whose files are then staged in
  // staged(), increasing.
  const std::vector<int>& finish();
  staged_files& staged() { return out_; }
  const std::string& folder() const { return out_.folder(); }

 private:
  staged_files out_;
  lattice lat_;
  std::vector<double> copy_;       // the distribution being written
  std::deque<std::string> names_;  // of the files written, which their records name
  std::vector<int> written_;
  std::atomic<bool> busy_{false};
  helper_thread writer_;  // last: done before the rest is destroyed
};

}  // namespace duowalk
