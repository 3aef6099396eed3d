/*
 * Turns a walk's settings into a yes or no for each observable_switch, by which the observables
 * table marks when a series is computed.
 */
#include "model/observables.h"

namespace duowalk {

bool switched_on(const walk& d, observable_switch s) {
  // Mutual information and discord need both position entropies: with S_x and Iv_xy on but S_y
  // off, both answer false.
  const bool both_positions = d.S_x && d.S_y;
  switch (s) {
    case observable_switch::none: return true;
    case observable_switch::vn_x: return d.S_x;
    case observable_switch::vn_y: return d.S_y;
    case observable_switch::vn_m_info: return both_positions && d.Iv_xy;
    case observable_switch::q_discord: return both_positions && d.Iv_xy && d.discord;
    case observable_switch::ent_form: return d.E_f;
    case observable_switch::one_shot_hit: return d.hitting == hitting_mode::one_shot;
    case observable_switch::first_passage:
      return d.hitting == hitting_mode::first_passage ||
             d.hitting == hitting_mode::first_passage_with_hitting_times;
    case observable_switch::hitting_times:
      return d.hitting == hitting_mode::first_passage_with_hitting_times;
    case observable_switch::any_hit:
      return d.hitting == hitting_mode::one_shot || d.hitting == hitting_mode::first_passage ||
             d.hitting == hitting_mode::first_passage_with_hitting_times;
  }
  // Reached only when s holds no listed enumerator; such a value counts as off.
  return false;
}

}  // namespace duowalk
