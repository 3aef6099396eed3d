// A one-line progress bar on standard error, redrawn in place, for runs at a
// terminal; nothing at all when standard error is not a terminal. Its time
// left comes from a cost model of the coming instants fitted to the ones done.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "duowalk/duowalk.h"

namespace duowalk {

// The work of each instant of a walk in two parts, for the time-left
// estimate: the nodes its reach covers (the step and the statistics), and the
// cubes of the sizes of the decompositions its switches ask for. A walk
// spreads one site per walker and step from its initial points, up to the
// whole cycle.
struct instant_costs {
  std::vector<double> nodes, cubes;  // [t], t = 0 .. steps
};
// Realisations of the walk follow each other in the costs.
instant_costs costs_of(const walk& w, int realisations = 1);

// Seconds left after `done` instants whose durations were `seconds` (one per
// instant done): the durations fitted as a nodes + b cubes (a, b >= 0, least
// squares), applied to the instants still to come.
double seconds_left(const instant_costs& c, const std::vector<double>& seconds);

// The bar's line: "[####......] instant t/T  0.123s/instant  12.3s left",
// shortened to fit in `columns` less one, so that it never wraps.
std::string bar_text(double per_instant, double left, int done, int instants, int columns);

// d seconds with three significant figures: "0.0123s", "4.56s", "78.9s",
// "12m05s", "3h07m".
std::string format_seconds(double d);

class progress_bar {
 public:
  // The bar of a run of w at a terminal; null when standard error is not one.
  static std::unique_ptr<progress_bar> for_terminal(const walk& w, int realisations = 1);

  // After instant done - 1 of `instants`.
  void instant_done(int done, int instants);
  // Around each "step = t" line of standard output (before, then after),
  // which shares the terminal: the bar is taken off and put back.
  void console_line(bool before);
  // Ends the progress line (clears it) if one was drawn.
  void finish();

 private:
  void draw();

  instant_costs costs_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_instant_ = start_;
  std::chrono::steady_clock::time_point last_draw_{};
  std::vector<double> seconds_;  // the duration of each instant done
  std::string bar_;              // the last line drawn
  bool drawn_ = false;
  bool shared_terminal_ = false;  // standard output is the same terminal
};

}  // namespace duowalk
