#include "app/stop_signals.h"

#include <cstdio>

namespace duowalk {

namespace {

volatile std::sig_atomic_t caught = 0;  // the signal's number, 0 before one

extern "C" void note_signal(int signal) { caught = signal; }

// Catches `signal` unless it was ignored; `before` keeps what it did.
void catch_signal(int signal, struct sigaction& before) {
  if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
  struct sigaction note {};
  note.sa_handler = note_signal;
  sigemptyset(&note.sa_mask);
  // SA_RESTART: reads, writes and waits go on as if the signal had not come;
  // SA_RESETHAND: a second signal does what it did before, ending the program.
  note.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(signal, &note, nullptr);
}

}  // namespace

stop_signals::stop_signals() {
  caught = 0;
  catch_signal(SIGINT, int_);
  catch_signal(SIGTERM, term_);
}

// The handlers stay until the program ends: a signal that comes once the run
// is done and its files are in place changes nothing, where putting back the
// default action would end the program by it on its way out.
stop_signals::~stop_signals() = default;

int stop_signals::report(const std::string& state) const {
  const int signal = caught != 0 ? caught : SIGINT;
  std::fflush(stdout);
  std::fprintf(stderr, "duowalk: stopped by %s; %s\n", signal == SIGTERM ? "SIGTERM" : "SIGINT",
               state.c_str());
  return 128 + signal;
}

bool stop_requested() { return caught != 0; }

}  // namespace duowalk
