// Whole results as bytes and back: an ensemble's means, standard errors and
// seeds, each realisation's own results, the kept states and the walk's
// parameter text come back bit for bit, and bytes that do not hold results
// as they were written are refused.
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/realisation_bytes.h"
#include "model/observables.h"
#include "support/same_bits.h"

namespace duowalk {
namespace {

using testing::same;

// Numbers of every kind a double can be, none equal to another.
struct numbers {
  double v = 1.0;
  double next() { return v /= 3.0; }
  void fill(std::vector<double>& s, std::size_t n) {
    s.clear();
    for (std::size_t k = 0; k < n; ++k) s.push_back(next());
  }
};

// One results of N = 1, 3 instants, every array filled; with its ensemble's
// standard errors where `errors`.
std::shared_ptr<results::data> made_up(numbers& x, unsigned seed, bool errors) {
  auto d = std::make_shared<results::data>();
  d->lat = make_lattice(1);
  d->instants = 3;
  d->seeds = {seed};
  d->total_probability = x.next();
  d->series.certain_hit_instant = 2;
  for (const observable& o : observables) {
    x.fill(d->series.*o.values, 3);
    if (errors) x.fill(d->error.*o.values, 3);
  }
  for (const marginal_result& m : marginal_results) {
    x.fill(d->series.*m.values, m.per_position ? 9 : 3);
    if (errors) x.fill(d->error.*m.values, m.per_position ? 9 : 3);
  }
  for (int n = 0; n < 9; ++n) {
    d->P.push_back(x.next());
    d->P_av.push_back(x.next());
  }
  d->series.snapshot_times = {1};
  x.fill(d->series.snapshots, 9);
  d->series.S_c[0] = -0.0;
  d->series.H_c[1] = std::numeric_limits<double>::quiet_NaN();
  d->P[4] = std::numeric_limits<double>::denorm_min();
  return d;
}

// An ensemble of two realisations kept, with a walk's text.
std::shared_ptr<results::data> made_up_ensemble() {
  numbers x;
  auto d = made_up(x, 7, true);
  d->seeds = {7, 8};
  d->parameter_text = std::string("half_width_N 1\n\0steps 2\n", 24);
  for (unsigned s : {7u, 8u}) d->each.push_back(results::data::wrap(made_up(x, s, false)));
  return d;
}

void expect_same(const results::data& a, const results::data& b) {
  EXPECT_EQ(a.lat.N, b.lat.N);
  EXPECT_EQ(a.lat.Nodes, b.lat.Nodes);
  EXPECT_EQ(a.instants, b.instants);
  EXPECT_EQ(a.seeds, b.seeds);
  EXPECT_EQ(a.series.certain_hit_instant, b.series.certain_hit_instant);
  EXPECT_EQ(std::memcmp(&a.total_probability, &b.total_probability, sizeof(double)), 0);
  for (const observable& o : observables) {
    EXPECT_TRUE(same(a.series.*o.values, b.series.*o.values)) << o.name;
    EXPECT_TRUE(same(a.error.*o.values, b.error.*o.values)) << o.name;
  }
  for (const marginal_result& m : marginal_results) {
    EXPECT_TRUE(same(a.series.*m.values, b.series.*m.values)) << m.name;
    EXPECT_TRUE(same(a.error.*m.values, b.error.*m.values)) << m.name;
  }
  EXPECT_TRUE(same(a.P, b.P));
  EXPECT_TRUE(same(a.P_av, b.P_av));
  EXPECT_EQ(a.series.snapshot_times, b.series.snapshot_times);
  EXPECT_TRUE(same(a.series.snapshots, b.series.snapshots));
  EXPECT_EQ(a.state_times, b.state_times);
  ASSERT_EQ(a.states.size(), b.states.size());
  if (!a.states.empty()) {  // memcmp takes no null pointer, even for no bytes
    EXPECT_EQ(std::memcmp(a.states.data(), b.states.data(),
                          a.states.size() * sizeof(std::complex<double>)),
              0);
  }
  EXPECT_EQ(a.parameter_text, b.parameter_text);
  ASSERT_EQ(a.each.size(), b.each.size());
  for (std::size_t k = 0; k < a.each.size(); ++k)
    expect_same(results::data::of(a.each[k]), results::data::of(b.each[k]));
}

TEST(ResultsBytes, AnEnsembleComesBackWithItsErrorsAndEachRealisation) {
  const std::shared_ptr<results::data> d = made_up_ensemble();
  expect_same(*realisation_from_bytes(realisation_bytes(*d)), *d);
}

TEST(ResultsBytes, KeptStatesComeBack) {
  numbers x;
  const std::shared_ptr<results::data> d = made_up(x, 3, false);
  d->state_times = {1, 2};
  for (int k = 0; k < 2 * 4 * 9; ++k) d->states.emplace_back(x.next(), -x.next());
  const results back = results_of_bytes(results_bytes(results::data::wrap(d)));
  expect_same(results::data::of(back), *d);
  EXPECT_FALSE(back.parameter_text());
}

TEST(ResultsBytes, ARunComesBackAsItWas) {
  walk w;
  w.N = 3;
  w.steps = 5;
  w.walker1.link_rate = 0.3;
  run_options o;
  o.seed = 11;
  o.realisations = 3;
  o.keep_each = true;
  o.marginals = true;
  o.snapshots = {2};
  o.threads = 1;
  const results r = run(w, o);
  ASSERT_TRUE(r.parameter_text());
  EXPECT_EQ(*r.parameter_text(), parameter_text(w));
  ASSERT_EQ(r.each().size(), 3u);
  expect_same(results::data::of(results_of_bytes(results_bytes(r))), results::data::of(r));
  // A walk from a whole state has no parameter text.
  w.initial_state.assign(4 * 49, {0.0, 0.0});
  w.initial_state[4 * 24 + 1] = {1.0, 0.0};
  EXPECT_FALSE(run(w, o).parameter_text());
}

// Bytes of an ensemble changed by `change`, which breaks it.
std::vector<char> bytes_of(void (*change)(results::data&)) {
  const std::shared_ptr<results::data> d = made_up_ensemble();
  change(*d);
  return realisation_bytes(*d);
}

TEST(ResultsBytes, BytesThatHoldNoResultsAreRefused) {
  const std::vector<char> bytes = realisation_bytes(*made_up_ensemble());
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_THROW(realisation_from_bytes(std::span<const char>(bytes.data(), n)), std::runtime_error)
        << n;
  void (*const changes[])(results::data&) = {
      // A standard error one instant short.
      [](results::data& d) { d.error.mean_x.pop_back(); },
      // A kept state that does not fit the lattice.
      [](results::data& d) {
        d.state_times = {1};
        d.states.resize(35);
      },
      // A realisation of another lattice.
      [](results::data& d) {
        auto other = std::make_shared<results::data>(results::data::of(d.each[0]));
        other->lat = make_lattice(2);
        d.each[0] = results::data::wrap(other);
      },
      // A realisation with realisations of its own.
      [](results::data& d) {
        auto other = std::make_shared<results::data>(results::data::of(d.each[0]));
        other->each.push_back(d.each[1]);
        d.each[0] = results::data::wrap(other);
      },
      // No seed.
      [](results::data& d) { d.seeds.clear(); },
  };
  for (std::size_t k = 0; k < std::size(changes); ++k)
    EXPECT_THROW(realisation_from_bytes(bytes_of(changes[k])), std::runtime_error) << k;
}

}  // namespace
}  // namespace duowalk
