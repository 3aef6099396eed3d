// Where the realisations of an ensemble run. run() runs every realisation in
// this process; run_spread() runs those that a realisation_exchange puts
// here, and the exchange carries them to the one process that gathers the
// ensemble. That process adds realisation 0, 1, 2, ... in order, each as it
// comes, exactly as run() does, so the means and their standard errors are
// the same bits however the realisations were spread. The exchange of
// several processes (MPI's ranks) lives with the program (src/app); the
// library itself knows nothing of how the bytes travel.
#pragma once

#include <exception>
#include <memory>
#include <optional>

#include "api/results_data.h"
#include "duowalk/duowalk.h"

namespace duowalk {

class realisation_exchange {
 public:
  virtual ~realisation_exchange() = default;

  // Whether realisation r runs in this process.
  virtual bool runs_here(int r) const = 0;
  // Whether this process gathers the ensemble (and gets the results).
  virtual bool gathers() const = 0;

  // On a process that does not gather: hands on realisation r (this
  // process's realisations in increasing order). Must not wait for the
  // gathering process.
  virtual void send(int r, const results::data& d) = 0;
  // On the gathering process: realisation r, which ran elsewhere (asked for
  // in increasing order); with `wait` false, nothing when it has not come
  // yet, so that the process goes on with its own realisations meanwhile.
  // Throws, with that process's message, when it failed there.
  virtual std::shared_ptr<results::data> receive(int r, bool wait) = 0;
  // Whether the gathering process has asked this one to stop (it failed);
  // asked between instants.
  virtual bool stop_asked() = 0;

  // Called once when this process has done its part, with its own fault (or
  // none): passes the fault on (a process that gathers tells the others to
  // stop), waits until everything it sent has arrived, and agrees with the
  // other processes on the outcome. Throws when another process failed and
  // this one did not.
  virtual void finish(std::exception_ptr fault) = 0;
};

// Runs the realisations of w that `where` puts here and hands them on
// through it; returns the ensemble (as run() would) on the process that
// gathers it, and nothing on the others. Progress counts the instants of this
// process's realisations. A fault in this process or any other is thrown on
// every process, after `where` has settled it.
std::optional<results> run_spread(const walk& w, const run_options& options,
                                  realisation_exchange& where);

}  // namespace duowalk
