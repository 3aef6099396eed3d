// SIGINT and SIGTERM end a run between instants of the walk and between files
// (or blocks of a file) of its writing, instead of wherever they land: the
// handler only notes the signal, and the walk's progress callback and the
// writer ask stop_requested(). The files in place stay whole and the writer's
// temporaries are removed; the run then ends with status 128 + the signal.
#pragma once

#include <csignal>
#include <string>

namespace duowalk {

class stop_signals {
 public:
  // Catches SIGINT and SIGTERM, unless they were ignored when the program
  // started (as for a job in the background of a shell without job control);
  // a second one ends the program at once.
  stop_signals();
  // Leaves the signals caught: see stop_signals.cpp.
  ~stop_signals();
  stop_signals(const stop_signals&) = delete;
  stop_signals& operator=(const stop_signals&) = delete;

  // Prints "duowalk: stopped by SIGINT; <state>" on standard error and
  // returns the exit status of a run stopped by the signal caught, 128 + it.
  int report(const std::string& state) const;

 private:
  struct sigaction int_ {
  }, term_{};
};

// Whether a SIGINT or SIGTERM has come since stop_signals were set.
bool stop_requested();

}  // namespace duowalk
