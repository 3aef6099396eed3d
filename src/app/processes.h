// The processes that run one command together: the ranks of an MPI job that
// mpirun started, or this process alone. Rank 0 leads: it alone prints the
// console output and the progress bar and writes the result files; the
// others run their share of the realisations and send them to it.
//
// Every process passes the same points in the same order, so that none waits
// for another that has gone: one of stop() or go_on() before the run (the
// parameter file read and checked), run() (which settles a fault in any
// process on all of them), then end().
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "duowalk/duowalk.h"

namespace duowalk {

class process_group {
 public:
  virtual ~process_group() = default;
  virtual int rank() const { return 0; }
  virtual int size() const { return 1; }
  bool leads() const { return rank() == 0; }

  // This process stops before the run with `status`, for the reason in
  // `message` (printed as it is on standard error, once: by the
  // lowest-ranked process that fails). Returns the status every process
  // stops with, the worst of theirs.
  virtual int stop(int status, const std::string& message = {});
  // This process is ready to run w: nothing when every process is (with
  // rank 0's seed now in options), else the status to stop with (what stop()
  // returns; 2 when a process was given another walk or other options).
  virtual std::optional<int> go_on(const walk& w, run_options& options);
  // How many of R realisations this process runs.
  virtual int realisations_here(int R) const { return R; }
  // The walk's realisations spread over the processes: the results on the
  // leading process, nothing on the others. A fault in any process throws
  // on every one.
  virtual std::optional<results> run(const walk& w, const run_options& options);
  // Called in a handler of the fault `e` that run() threw: the status every
  // process ends with; the leading process prints the message. This process
  // alone has the fault go on as it is (rethrown).
  virtual int failed(const std::exception& e);
  // The status every process ends with: the worst of theirs.
  virtual int end(int status) { return status; }
};

// The group of this run: the MPI job while a process_session lives, else
// this process alone.
process_group& processes();

// Joins the MPI job for its lifetime when mpirun (or another MPI launcher)
// started this program; a program started alone runs without MPI.
class process_session {
 public:
  process_session(int& argc, char**& argv);
  ~process_session();
  process_session(const process_session&) = delete;
  process_session& operator=(const process_session&) = delete;
};

}  // namespace duowalk
