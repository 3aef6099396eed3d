// A one-line progress bar on standard error, redrawn in place, for runs at a
// terminal; nothing at all when standard error is not a terminal.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace duowalk {

class progress_bar {
 public:
  // The bar of a run at a terminal; null when standard error is not one.
  static std::unique_ptr<progress_bar> for_terminal();

  // After instant done - 1 of `instants`.
  void instant_done(int done, int instants);
  // Around each "step = t" line of standard output (before, then after),
  // which shares the terminal: the bar is taken off and put back.
  void console_line(bool before);
  // Ends the progress line (clears it) if one was drawn.
  void finish();

 private:
  void draw();

  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_draw_{};
  std::string bar_;  // the last line drawn
  bool drawn_ = false;
  bool shared_terminal_ = false;  // standard output is the same terminal
};

}  // namespace duowalk
