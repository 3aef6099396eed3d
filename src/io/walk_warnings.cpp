#include "io/walk_warnings.h"

#include <string>
#include <vector>

#include "model/coin_kind.h"
#include "model/observables.h"
#include "model/records.h"

namespace duowalk {

namespace {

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

// The warnings of one walk, named as its messages name it.
struct warnings {
  const std::string& name;
  std::vector<std::string> messages;

  template <class... A>
  void add(int r, record_warning w, A... args) {
    messages.push_back(warning_message(name, r, w, args...));
  }
};

// A rate outside [0, 1] acts as 0 or as 1: links break at random between
// positions 1 - N and N - 1, impurities fall on the sites 1 - N .. N - 1.
void warn_rate(warnings& out, int r, double rate, bool link, int N) {
  using W = record_warning;
  if (rate < 0.0)
    out.add(r, link ? W::link_rate_below_zero : W::impurity_rate_below_zero, rate);
  else if (rate > 1.0)
    out.add(r, link ? W::link_rate_above_one : W::impurity_rate_above_one, rate, 1 - N, N - 1);
}

// The warnings of walker w's line (0 or 1), in record order; only for the
// values the walk uses.
void warn_line(warnings& out, const walk& d, int w) {
  const line& line = line_of(d, w);
  const int base = w == 0 ? 10 : 31;
  const bool own_line = w == 0 || d.different_line != line_mode::shared;
  if (!own_line) return;  // walker 2 walks on walker 1's line
  const line_use use = use_of(line, d.N);
  if (d.N >= 2) warn_rate(out, base, line.link_rate, true, d.N);  // no random link below
  if (use.code && !is_coin_kind(code_of(line.coin)))
    out.add(base + 3, record_warning::not_a_coin_kind, code_of(line.coin));
  if (use.per_step)
    for (int m = 0; m < 6; m += 2)
      if (line.per_step_bounds[m] > line.per_step_bounds[m + 1])
        out.add(base + 5 + m, record_warning::bound_reversed, line.per_step_bounds[m],
                line.per_step_bounds[m + 1], base + 6 + m);
  // Walker 2's impurity rate counts only on two lines that are marked 1.
  if (d.N >= 1 && (w == 0 || d.different_line == line_mode::separate))
    warn_rate(out, base + 11, line.impurity_rate, false, d.N);
  for (int m = 0; m < 6; m += 2)
    for (std::size_t k = 0; k < line.range_coins.size(); ++k) {
      const angle_bounds& b = line.range_coins[k].second;
      if (use.range[k] && b[m] > b[m + 1])
        out.add(base + 14 + m, record_warning::range_bound_reversed, b[m],
                entry_name(static_cast<int>(k)).c_str(), b[m + 1], base + 15 + m);
    }
}

}  // namespace

switch_values switch_values_of(const walk& d) {
  return {d.S_x ? 1 : 0, d.S_y ? 1 : 0, d.Iv_xy ? 1 : 0, d.discord ? 1 : 0};
}

std::vector<std::string> walk_warnings(const walk& d, const std::string& name,
                                       const switch_values& v) {
  warnings out{name, {}};
  warn_line(out, d, 0);
  warn_line(out, d, 1);
  if (d.Iv_xy && !switched_on(d, observable_switch::vn_m_info))
    out.add(58, record_warning::mutual_information_off, v.S_x, v.S_y);
  if (d.discord && !switched_on(d, observable_switch::q_discord))
    out.add(59, record_warning::discord_off, v.S_x, v.S_y, v.Iv_xy);
  return out.messages;
}

}  // namespace duowalk
