#include "model/walk_warnings.h"

#include <algorithm>
#include <cmath>

#include "model/coin_kind.h"
#include "model/observables.h"
#include "model/records.h"

namespace duowalk {

namespace {

struct warnings {
  const std::string& name;
  std::vector<walk_warning> list;

  template <class... A>
  void add(int r, record_warning w, A... args) {
    list.push_back({r, warning_message(name, r, w, args...)});
  }
};

// Where a line's coins apply once the walk is set up: the code of record 13
// (34) at every position, or the per-step coin of record 14 (35) instead;
// then the position-range coins of record 23 (44), a later entry replacing
// an earlier one on its position, and last the walls of record 30 (51) at
// both ends. Impurities come and go with the steps and are not counted.
struct line_use {
  bool code = false;        // some position keeps the code of record 13 (34)
  bool per_step = false;    // some position keeps the per-step coin
  std::vector<bool> range;  // entry k of the position-range coins is the one its position keeps
};

line_use use_of(const line& line, int N) {
  const int n1 = 2 * N + 1;
  std::vector<int> owner(static_cast<std::size_t>(n1), -1);  // -1: the line's coin
  const std::size_t entries = line.range_coins.size();
  for (std::size_t k = 0; k < entries; ++k)
    owner[line.range_coins[k].first + N] = static_cast<int>(k);
  if (line.walls) owner.front() = owner.back() = -2;  // the wall's flip coin
  bool any_free = false;
  line_use u;
  u.range.assign(entries, false);
  for (int q = 0; q < n1; ++q) {
    if (owner[q] == -1) any_free = true;
    if (owner[q] >= 0) u.range[owner[q]] = true;
  }
  const bool varying = line.per_step_coin;
  u.code = any_free && !varying;
  u.per_step = any_free && varying;
  return u;
}

// A rate outside [0, 1] acts as 0 or as 1: links break at random between
// positions 1 - N and N - 1, impurities fall on the sites 1 - N .. N - 1.
void warn_rate(warnings& out, int r, double rate, bool link, int N) {
  using W = record_warning;
  if (rate < 0.0)
    out.add(r, link ? W::link_rate_below_zero : W::impurity_rate_below_zero, rate);
  else if (rate > 1.0)
    out.add(r, link ? W::link_rate_above_one : W::impurity_rate_above_one, rate, 1 - N, N - 1);
}

// The angle bounds b of one coin in use, their first record r (b[m] is
// record r + m, `where` naming the entry in a list record): each lower bound
// with its upper one, the pair in order and apart by a finite difference,
// and each bound not far beyond a few turns.
void warn_bounds(warnings& out, int r, const angle_bounds& b, const std::string& where, bool list) {
  using W = record_warning;
  for (int m = 0; m < 6; m += 2) {
    for (int e = m; e < m + 2; ++e)
      if (std::fabs(b[e]) > largest_plain_angle)
        out.add(r + e, W::angle_bound_large, b[e], where.c_str());
    if (std::isinf(b[m + 1] - b[m]))
      out.add(r + m, W::angle_span_overflows, b[m], where.c_str(), b[m + 1], r + m + 1);
    else if (b[m] > b[m + 1] && list)
      out.add(r + m, W::range_bound_reversed, b[m], where.c_str(), b[m + 1], r + m + 1);
    else if (b[m] > b[m + 1])
      out.add(r + m, W::bound_reversed, b[m], b[m + 1], r + m + 1);
  }
}

// The warnings of walker w's line (0 or 1), in record order; only for the
// values the walk uses.
void warn_line(warnings& out, const walk& d, int w) {
  const line& line = line_of(d, w);
  const int base = w == 0 ? 10 : 31;
  if (w == 1 && !own_line_2(d)) return;  // walker 2 walks on walker 1's line
  const line_use use = use_of(line, d.N);
  if (d.N >= 2) warn_rate(out, base, line.link_rate, true, d.N);  // no random link below
  if (use.code && !is_coin_kind(code_of(line.coin)))
    out.add(base + 3, record_warning::not_a_coin_kind, code_of(line.coin));
  if (use.per_step) warn_bounds(out, base + 5, line.per_step_bounds, "", false);
  // Walker 2's impurity rate counts only on two lines that are marked 1.
  if (d.N >= 1 && (w == 0 || d.different_line == line_mode::separate))
    warn_rate(out, base + 11, line.impurity_rate, false, d.N);
  for (std::size_t k = 0; k < line.range_coins.size(); ++k)
    if (use.range[k])
      warn_bounds(out, base + 14, line.range_coins[k].second, entry_name(static_cast<int>(k)),
                  true);
}

}  // namespace

switch_codes switch_codes_of(const walk& w) {
  return {w.S_x ? 1 : 0, w.S_y ? 1 : 0, w.Iv_xy ? 1 : 0, w.discord ? 1 : 0};
}

std::vector<walk_warning> walk_warnings(const walk& d, const std::string& name,
                                        const switch_codes& given) {
  warnings out{name, {}};
  const int mode = static_cast<int>(d.different_line);
  if (mode != 0 && mode != 1) out.add(9, record_warning::line_mode_unknown, mode);
  warn_line(out, d, 0);
  warn_line(out, d, 1);
  const int hitting = static_cast<int>(d.hitting);
  if (hitting < 0 || hitting > 3) out.add(55, record_warning::hitting_mode_unknown, hitting);
  if (d.Iv_xy && !switched_on(d, observable_switch::vn_m_info))
    out.add(58, record_warning::mutual_information_off, given.S_x, given.S_y);
  if (d.discord && !switched_on(d, observable_switch::q_discord))
    out.add(59, record_warning::discord_off, given.S_x, given.S_y, given.Iv_xy);
  // A coin's bounds are looked at entry by entry: each record's together, entries in order.
  std::stable_sort(
      out.list.begin(), out.list.end(),
      [](const walk_warning& a, const walk_warning& b) { return a.record < b.record; });
  return out.list;
}

}  // namespace duowalk
