/*
 * Converts in both directions, with one helper pair handling the settings each walker has
 * separately and the outer functions calling it once per walker. Nothing is validated here: before
 * a run, checked_description writes description_of's result as parameter text and reads it back. A
 * field added to one direction needs its counterpart in the other.
 */
#include "api/convert.h"

namespace duowalk {

namespace {

walker_line line_description(const line& l) {
  walker_line d;
  d.index_brokenlink_imp = l.link_rate;
  d.fixed_broken_links = l.broken_links;
  d.coin = l.coin;
  d.varying_coin_each_step = l.per_step_coin ? 1 : 0;
  d.range_fixed = l.per_step_bounds;
  d.index_coin_imp = l.impurity_rate;
  // Splits each pair over two parallel vectors, so entry k of both belongs together.
  for (const auto& [position, bounds] : l.range_coins) {
    d.fixed_coins.push_back(position);
    d.ranges.push_back(bounds);
  }
  d.rf = l.walls ? 1 : 0;
  return d;
}

line line_of(const walker_line& d) {
  line l;
  l.link_rate = d.index_brokenlink_imp;
  l.broken_links = d.fixed_broken_links;
  l.coin = d.coin;
  // Only 1 turns a flag on; 2 would read as false.
  l.per_step_coin = d.varying_coin_each_step == 1;
  l.per_step_bounds = d.range_fixed;
  l.impurity_rate = d.index_coin_imp;
  // Relies on ranges being at least as long as fixed_coins.
  for (std::size_t k = 0; k < d.fixed_coins.size(); ++k)
    l.range_coins.emplace_back(d.fixed_coins[k], d.ranges[k]);
  l.walls = d.rf == 1;
  return l;
}

}  // namespace

walk_description description_of(const walk& w) {
  walk_description d;
  d.N = w.N;
  d.steps = w.steps;
  for (const point& p : w.points) d.points.push_back({p.i, p.j, p.coin, p.re, p.im});
  d.different_line = w.different_line;
  d.walker = {line_description(w.walker1), line_description(w.walker2)};
  for (const target& t : w.targets) d.targets.push_back({t.i, t.j});
  d.m_options = w.hitting;
  d.vn_x = w.S_x;
  d.vn_y = w.S_y;
  d.vn_m_info = w.Iv_xy;
  d.q_discord = w.discord;
  d.ent_form = w.E_f;
  d.gnu = w.display;
  return d;
}

walk walk_of(const walk_description& d) {
  walk w;
  w.N = d.N;
  w.steps = d.steps;
  // Drops any points a new walk starts with, leaving only the description's.
  w.points.clear();
  for (const initial_point& p : d.points) w.points.push_back({p.i, p.j, p.c, p.re, p.im});
  w.different_line = d.different_line;
  w.walker1 = line_of(d.walker[0]);
  w.walker2 = line_of(d.walker[1]);
  for (const target_node& t : d.targets) w.targets.push_back({t.i, t.j});
  w.hitting = d.m_options;
  w.S_x = d.vn_x == 1;
  w.S_y = d.vn_y == 1;
  w.Iv_xy = d.vn_m_info == 1;
  w.discord = d.q_discord == 1;
  w.E_f = d.ent_form == 1;
  w.display = d.gnu == 1;
  return w;
}

}  // namespace duowalk
