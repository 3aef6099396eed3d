// Snapshots of the joint distribution and kept states: each against a run of
// exactly that many steps, against the walk without them, and the walk
// continued from a kept state against the longer walk.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/options.h"
#include "base/input_error.h"
#include "duowalk/duowalk.h"
#include "support/param_file.h"
#include "support/program.h"
#include "support/same_bits.h"

namespace duowalk {
namespace {

using testing::same;

// A walk that fills its small torus within a few steps, so that the walk
// loop takes several instants in one sweep; with link_rate, random links.
walk filling_walk(double link_rate) {
  walk w;
  w.N = 3;
  w.steps = 22;
  w.points = {{0, 0, 1, 1.0, 0.0}, {1, -1, 2, 0.0, 1.0}};
  w.different_line = line_mode::separate;
  w.walker2.coin = coin_kind::grover;
  w.walker1.link_rate = link_rate;
  w.walker2.impurity_rate = link_rate;
  return w;
}

TEST(Snapshots, EachIsTheFinalDistributionOfARunOfThatManySteps) {
  for (const double rate : {0.0, 0.15})
    for (const int threads : {1, 4}) {
      const walk w = filling_walk(rate);
      run_options o;
      o.seed = 5;
      o.threads = threads;
      const results plain = run(w, o);
      o.snapshots = {22, 0, 3, 9, 10, 11, 17, 3};  // any order, repeats kept once
      o.states = true;
      const results r = run(w, o);
      EXPECT_EQ(r.snapshot_times(), (std::vector<int>{0, 3, 9, 10, 11, 17, 22}));
      // The walk itself is the same bits with snapshots as without.
      EXPECT_TRUE(same(r.P(), plain.P()));
      EXPECT_TRUE(same(r.P_x(), plain.P_x()));
      for (const std::string& name : r.series_names())
        EXPECT_TRUE(same(r.series(name), plain.series(name))) << name;
      const int n = 2 * w.N + 1;
      for (const int t : r.snapshot_times()) {
        walk shorter = w;
        shorter.steps = t;
        run_options s;
        s.seed = 5;
        s.threads = threads;
        EXPECT_TRUE(same(r.snapshot(t), run(shorter, s).P())) << "t " << t << " rate " << rate;
        double total = 0;
        for (const double p : r.snapshot(t)) total += p;
        EXPECT_NEAR(total, 1.0, 1e-13) << t;  // every coin and link is unitary
        // The kept state's weight on each node is the snapshot there.
        const std::span<const std::complex<double>> psi = r.state(t);
        ASSERT_EQ(psi.size(), static_cast<std::size_t>(4 * n * n));
        for (int node = 0; node < n * n; ++node) {
          double weight = 0;
          for (int k = 0; k < 4; ++k) weight += std::norm(psi[4 * node + k]);
          EXPECT_NEAR(weight, r.snapshot(t)[node], 1e-15) << "t " << t << " node " << node;
        }
      }
      EXPECT_EQ(r.state_times(), r.snapshot_times());  // 22, the last, is a snapshot too
      EXPECT_THROW(r.snapshot(4), std::out_of_range);
      EXPECT_THROW(r.state(4), std::out_of_range);
    }
}

TEST(Snapshots, AWalkContinuedFromItsLastStateEndsAsTheLongerWalk) {
  // Deterministic coins and links: fixed broken links and walls.
  walk w = filling_walk(0.0);
  w.walker1.broken_links = {1};
  w.walker2.walls = true;
  const int t1 = 7, t2 = 9;
  run_options o;
  o.seed = 1;
  o.states = true;
  o.snapshots = {t1};
  walk first = w;
  first.steps = t1;
  const results a = run(first, o);
  walk second = w;
  second.steps = t2;
  const std::span<const std::complex<double>> last = a.state(t1);
  second.initial_state.assign(last.begin(), last.end());
  run_options o2;
  o2.seed = 1;
  o2.states = true;
  const results b = run(second, o2);
  walk whole = w;
  whole.steps = t1 + t2;
  const results c = run(whole, o2);
  ASSERT_EQ(b.state_times(), std::vector<int>{t2});
  const std::span<const std::complex<double>> end = b.state(t2), expected = c.state(t1 + t2);
  // The first state is normalised once more, which rounds: equal to rounding.
  for (std::size_t k = 0; k < end.size(); ++k)
    EXPECT_NEAR(std::abs(end[k] - expected[k]), 0.0, 1e-14) << k;
  for (std::size_t k = 0; k < b.P().size(); ++k) EXPECT_NEAR(b.P()[k], c.P()[k], 1e-14) << k;
}

TEST(Snapshots, EnsembleSnapshotsAreTheMeansOfTheRealisations) {
  const walk w = filling_walk(0.2);
  const int R = 3;
  run_options o;
  o.seed = 11;
  o.realisations = R;
  o.snapshots = {2, 14};
  const results e = run(w, o);
  for (const int t : o.snapshots) {
    std::vector<double> sum(e.snapshot(t).size(), 0.0);
    for (int r = 0; r < R; ++r) {
      run_options one;
      one.seed = 11 + r;
      one.snapshots = {t};
      const results alone = run(w, one);
      for (std::size_t n = 0; n < sum.size(); ++n) sum[n] += alone.snapshot(t)[n];
    }
    for (std::size_t n = 0; n < sum.size(); ++n) EXPECT_EQ(e.snapshot(t)[n], sum[n] / R) << n;
  }
  o.states = true;
  EXPECT_THROW(run(w, o), std::invalid_argument);  // states are one realisation's
}

TEST(Snapshots, BadInstantsAndInitialStatesAreRefused) {
  const walk w = filling_walk(0.0);
  run_options o;
  o.snapshots = {23};
  EXPECT_THROW(run(w, o), std::invalid_argument);
  const std::size_t size = 4 * 7 * 7;
  struct Case {
    const char* name;
    std::vector<std::complex<double>> state;
    const char* says;
  };
  std::vector<std::complex<double>> nan(size, 0.0);
  nan[5] = {0.0, std::nan("")};
  const Case cases[] = {
      {"short", std::vector<std::complex<double>>(size - 4, 1.0),
       "has 192 amplitudes, where a walk of N = 3 takes 4 (2N + 1)^2 = 196"},
      {"zero", std::vector<std::complex<double>>(size, 0.0), "every amplitude is zero"},
      {"not finite", nan, "amplitude 5 (i = -3, j = -2, coin 1) is not finite"},
  };
  for (const Case& c : cases) {
    walk bad = w;
    bad.initial_state = c.state;
    try {
      check(bad);
      ADD_FAILURE() << c.name;
    } catch (const invalid_walk& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("initial_state: ") + c.says),
                std::string::npos)
          << e.what();
    }
  }
  walk given = w;
  given.initial_state.assign(size, 0.5);
  EXPECT_NO_THROW(check(given));
  EXPECT_THROW(parameter_text(given), std::invalid_argument);
}

TEST(Snapshots, TheCommandLineRefusesBadLists) {
  const struct {
    const char* list;
    const char* says;
  } cases[] = {
      {"", "'' is not an instant"},         {"1,,2", "'' is not an instant"},
      {"-1", "'-1' is not an instant"},     {"a", "'a' is not an instant"},
      {"2:1", "ends before it starts"},     {"1:4:0", "has stride 0"},
      {"1:2:3:4", "'1:2:3:4' is not"},      {"3 ", "'3 ' is not an instant"},
      {"99999999999", "is not an instant"},
  };
  for (const auto& c : cases) {
    std::string arg = std::string("--snapshots=") + c.list;
    char* argv[] = {const_cast<char*>("duowalk"), arg.data()};
    try {
      parse_command_line(2, argv);
      ADD_FAILURE() << c.list;
    } catch (const input_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
          << c.list << ": " << e.what();
    }
  }
  std::string good = "--snapshots=4,0:6:3,5:5";
  char* argv[] = {const_cast<char*>("duowalk"), good.data()};
  const command_line cl = parse_command_line(2, argv);
  EXPECT_EQ(snapshot_instants(cl.snapshots, 6), (std::vector<int>{0, 3, 4, 5, 6}));
  EXPECT_THROW(snapshot_instants(cl.snapshots, 5), input_error);  // 0:6:3 reaches past 5
}

TEST(Snapshots, TheProgramWritesEachAsTheDistributionOfARunOfThatManySteps) {
  using namespace testing;
  walk_params p;
  p.N = 3;
  p.steps = 8;
  p.coin1 = 3;  // random coins: each run of t steps draws the same coins first
  p.hitting = 0;
  p.S_x = p.S_y = p.Iv_xy = p.E_f = 0;
  const std::string dir = make_temp_dir();
  write_file(dir + "/parse_file.txt", to_text(p));
  const run_result bad = run_in(dir, "--seed 2 --quiet --snapshots 3,9");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("instant 9 is beyond the walk's last instant, 8"), std::string::npos)
      << bad.err;
  EXPECT_FALSE(exists(dir + "/Output/Probability_Distribution"));
  // On every thread all are written at the end; on one, those the writer
  // behind the walk is free to take are written while it goes on.
  ASSERT_EQ(run_in(dir, "--seed 2 --quiet --snapshots 0,3:8:5 --output all").status, 0);
  ASSERT_EQ(run_in(dir, "--seed 2 --quiet --snapshots 0:8 --threads 1 --output one").status, 0);
  for (const int t : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
    walk_params shorter = p;
    shorter.steps = t;
    const std::string one = make_temp_dir();
    write_file(one + "/parse_file.txt", to_text(shorter));
    ASSERT_EQ(run_in(one, "--seed 2 --quiet").status, 0);
    const std::string name = "/snapshots/Probability_Distribution_" + std::to_string(t);
    const std::string want = read_file(one + "/Output/Probability_Distribution");
    EXPECT_EQ(read_file(dir + "/one" + name), want) << t;
    if (t == 0 || t == 3 || t == 8) {
      EXPECT_EQ(read_file(dir + "/all" + name), want) << t;
    }
  }
  EXPECT_FALSE(exists(dir + "/all/snapshots/Probability_Distribution_4"));
}

}  // namespace
}  // namespace duowalk
