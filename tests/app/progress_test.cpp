// The progress bar's pieces: the cost model of a walk's instants, the time
// left fitted from the instants done, the three-figure times and a line that
// always fits the terminal.
#include "app/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace duowalk {
namespace {

walk from_origin(int N, int steps) {
  walk w;
  w.N = N;
  w.steps = steps;
  w.points = {{0, 0, 0, 1.0, 0.0}};
  return w;
}

TEST(Progress, CostsFollowTheReachAndTheSwitches) {
  walk w = from_origin(5, 8);
  instant_costs c = costs_of(w);
  ASSERT_EQ(c.nodes.size(), 9u);
  // One site, then 3, 5, ... up to the 11 of the cycle.
  const double side[] = {1, 3, 5, 7, 9, 11, 11, 11, 11};
  for (int t = 0; t <= 8; ++t) {
    EXPECT_EQ(c.nodes[t], side[t] * side[t]) << t;
    EXPECT_EQ(c.cubes[t], 0.0) << t;  // no decomposition switched on
  }
  w.S_x = w.E_f = true;  // X_p and E_f's four conditional states of walker 1
  c = costs_of(w);
  EXPECT_EQ(c.cubes[2], 5.0 * 125);
}

TEST(Progress, TimeLeftIsExactForDurationsOfTheModel) {
  walk w = from_origin(40, 60);
  w.S_x = w.S_y = true;
  const instant_costs c = costs_of(w);
  const double a = 2e-7, b = 3e-8;
  std::vector<double> seconds;
  double truth = 0;
  for (std::size_t t = 0; t < c.nodes.size(); ++t) truth += a * c.nodes[t] + b * c.cubes[t];
  for (int done = 1; done < 40; ++done) {
    seconds.push_back(a * c.nodes[done - 1] + b * c.cubes[done - 1]);
    truth -= seconds.back();
    if (done >= 3) {
      EXPECT_NEAR(seconds_left(c, seconds), truth, 1e-9 * truth) << done;
    }
  }
  // Noisy durations still give the right order of magnitude.
  for (std::size_t t = 0; t < seconds.size(); ++t) seconds[t] *= t % 2 == 0 ? 1.3 : 0.8;
  const double estimate = seconds_left(c, seconds);
  EXPECT_GT(estimate, truth / 2);
  EXPECT_LT(estimate, truth * 2);
  EXPECT_EQ(seconds_left(c, std::vector<double>(c.nodes.size(), 0.1)), 0.0);  // all done
}

TEST(Progress, SecondsHaveThreeSignificantFigures) {
  const struct {
    double s;
    const char* text;
  } cases[] = {{0.0123456, "0.0123s"}, {4.5678, "4.57s"}, {45.67, "45.7s"}, {0.000789, "0.000789s"},
               {59.97, "1m00s"},       {725.4, "12m05s"}, {11220, "3h07m"}, {0.5, "0.500s"}};
  for (const auto& c : cases) EXPECT_EQ(format_seconds(c.s), c.text) << c.s;
}

TEST(Progress, TheLineNeverFillsTheTerminal) {
  for (int columns : {12, 24, 40, 60, 80, 120, 200}) {
    const std::string line = bar_text(0.0123, 3600 * 30.0, 12345, 100001, columns);
    EXPECT_LT(static_cast<int>(line.size()), columns) << columns << ": " << line;
    if (columns >= 40) {  // per instant
      EXPECT_NE(line.find("/inst"), std::string::npos) << columns;
    }
    if (columns >= 80) {  // and the bar
      EXPECT_EQ(line.rfind("[", 0), 0u) << columns;
    }
  }
  EXPECT_EQ(bar_text(0.5, 10, 5, 10, 120),
            "[###############...............] instant 4/9  0.500s/instant  10.0s left");
}

}  // namespace
}  // namespace duowalk
