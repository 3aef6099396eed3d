#include "app/stop_signals.h"

#include <atomic>
#include <cstdio>

namespace duowalk {

namespace {

// The signal's number, 0 before one. The handler may run on any of the
// program's threads (the writer's helper thread among them) while another
// reads the flag: a lock-free atomic is safe in a handler and between threads.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_signal(int signal) { caught.store(signal, std::memory_order_relaxed); }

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
  caught.store(0, std::memory_order_relaxed);
  catch_signal(SIGINT, int_);
  catch_signal(SIGTERM, term_);
}

// The handlers stay until the program ends: a signal that comes once the run
// is done and its files are in place changes nothing, where putting back the
// default action would end the program by it on its way out.
stop_signals::~stop_signals() = default;

int stop_signals::report(const std::string& state) const {
  const int noted = caught.load(std::memory_order_relaxed);
  const int signal = noted != 0 ? noted : SIGINT;
  std::fflush(stdout);
  std::fprintf(stderr, "duowalk: stopped by %s; %s\n", signal == SIGTERM ? "SIGTERM" : "SIGINT",
               state.c_str());
  return 128 + signal;
}

bool stop_requested() { return caught.load(std::memory_order_relaxed) != 0; }

}  // namespace duowalk
