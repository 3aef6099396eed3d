#include "model/walk_checks.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>

#include "base/input_error.h"
#include "model/initial_state.h"
#include "model/records.h"

namespace duowalk {

namespace {

using fault = record_fault;

template <class... A>
[[noreturn]] void fail(const std::string& name, int r, fault f, A... args) {
  throw input_error(record_message(name, r, f, args...));
}

// A number of record r as the parameter text writes it, refused as the
// reader refuses that text when it is not finite.
void check_finite(const std::string& name, int r, double v) {
  if (std::isfinite(v)) return;
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  fail(name, r, fault::not_finite, text);
}

void check_positions(const std::string& name, int r, const std::vector<int>& positions, int N) {
  for (std::size_t k = 0; k < positions.size(); ++k)
    check_position(name, r, static_cast<int>(k), positions[k], N);
}

// Walker 1's positions of a list of joint positions (record r), then
// walker 2's (record r + 1).
template <class Joint>
void check_joint_positions(const std::string& name, int r, const std::vector<Joint>& list, int N) {
  for (std::size_t k = 0; k < list.size(); ++k)
    check_position(name, r, static_cast<int>(k), list[k].i, N);
  for (std::size_t k = 0; k < list.size(); ++k)
    check_position(name, r + 1, static_cast<int>(k), list[k].j, N);
}

// Records 10 to 30 (walker 1) or 31 to 51 (walker 2).
void check_line(const std::string& name, const line& l, int base, int N) {
  check_finite(name, base, l.link_rate);
  check_positions(name, base + 2, l.broken_links, N);
  for (int m = 0; m < 6; ++m) check_finite(name, base + 5 + m, l.per_step_bounds[m]);
  check_finite(name, base + 11, l.impurity_rate);
  std::vector<int> positions;
  for (const auto& c : l.range_coins) positions.push_back(c.first);
  check_positions(name, base + 13, positions, N);
  for (int m = 0; m < 6; ++m)
    for (const auto& c : l.range_coins) check_finite(name, base + 14 + m, c.second[m]);
}

// The size check, its message given the walk's name.
void check_size(const std::string& name, const size_check& size, const walk& w, bool whole) {
  if (!size) return;
  try {
    size(w, whole);
  } catch (const input_error& e) {
    throw input_error(name + ": " + e.what());
  }
}

}  // namespace

void check_initial_state(const std::string& name, const walk& w) {
  if (w.initial_state.empty()) return;
  const std::size_t n1 = 2 * static_cast<std::size_t>(w.N) + 1;
  const std::size_t size = 4 * n1 * n1;
  const std::string field = name + ": initial_state: ";
  if (w.initial_state.size() != size)
    throw input_error(field + "has " + std::to_string(w.initial_state.size()) +
                      " amplitudes, where a walk of N = " + std::to_string(w.N) +
                      " takes 4 (2N + 1)^2 = " + std::to_string(size));
  for (std::size_t k = 0; k < size; ++k)
    if (!std::isfinite(w.initial_state[k].real()) || !std::isfinite(w.initial_state[k].imag()))
      throw input_error(field + "amplitude " + std::to_string(k) +
                        " (i = " + std::to_string(static_cast<long>(k / 4 / n1) - w.N) +
                        ", j = " + std::to_string(static_cast<long>(k / 4 % n1) - w.N) + ", coin " +
                        std::to_string(k % 4) + ") is not finite");
  const point_weights weights = weigh(w.initial_state);
  if (weights.scaled_norm == 0.0)
    throw input_error(field + "every amplitude is zero, so the state cannot be normalised");
  if (!std::isfinite(weights.weight))
    throw input_error(field + "the amplitudes are too large: the sum of their squares overflows");
}

void check_half_width(const std::string& name, int N) {
  if (N < 0) fail(name, 1, fault::negative, static_cast<double>(N));
}

void check_steps(const std::string& name, int steps, double given) {
  if (steps < 0) fail(name, 2, fault::negative, given);
  if (steps == INT_MAX) fail(name, 2, fault::too_many_steps, given);
}

void check_position(const std::string& name, int r, int k, int position, int N) {
  if (position < -N || position > N)
    fail(name, r, fault::position_outside, static_cast<double>(position), entry_name(k).c_str(), -N,
         N);
}

void check_point_coin(const std::string& name, int k, int coin) {
  if (coin < 0 || coin > 3)
    fail(name, 6, fault::coin_index_outside, static_cast<double>(coin), entry_name(k).c_str());
}

// Two initial points on one node and coin: the state would keep only the
// later amplitude while the normalisation counts both. Names the first later
// point that repeats an earlier one, with the earliest point it repeats.
void check_distinct_points(const std::string& name, const std::vector<point>& points) {
  // By slot (i, j, coin): the lattice is not checked yet, so no node index
  // is formed, which a half-width near INT_MAX would overflow.
  std::map<std::array<int, 3>, int> first;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const point& p = points[k];
    const auto [at, fresh] =
        first.emplace(std::array<int, 3>{p.i, p.j, p.coin}, static_cast<int>(k));
    if (!fresh)
      fail(name, 6, fault::duplicate_point, at->second + 1, static_cast<int>(k) + 1, p.i, p.j,
           p.coin);
  }
}

void check_amplitudes(const std::string& name, const std::vector<point>& points) {
  const point_weights weights = weigh(points);
  if (!points.empty() && weights.scaled_norm == 0.0) fail(name, 8, fault::amplitudes_zero);
  if (!std::isfinite(weights.weight)) fail(name, 8, fault::amplitudes_overflow);
}

void check_walk(const walk& w, const std::string& name, const size_check& size) {
  check_half_width(name, w.N);
  check_steps(name, w.steps, w.steps);
  check_joint_positions(name, 4, w.points, w.N);
  for (std::size_t k = 0; k < w.points.size(); ++k)
    check_point_coin(name, static_cast<int>(k), w.points[k].coin);
  check_distinct_points(name, w.points);
  for (const point& p : w.points) check_finite(name, 7, p.re);
  for (const point& p : w.points) check_finite(name, 8, p.im);
  check_amplitudes(name, w.points);
  check_size(name, size, w, false);
  check_line(name, w.walker1, 10, w.N);
  check_line(name, w.walker2, 31, w.N);
  check_joint_positions(name, 53, w.targets, w.N);
  check_size(name, size, w, true);
  check_finite(name, 62, w.collision_phase);
  check_initial_state(name, w);
}

}  // namespace duowalk
