/*
 * Answers, from a walk's settings alone, whether the series behind a switch are computed; an
 * on/off setting counts only at exactly 1, so vn_x = 2 leaves S_x off.
 */
#include "model/observables.h"

namespace duowalk {

bool switched_on(const walk_description& d, observable_switch s) {
  const bool both_positions = d.vn_x == 1 && d.vn_y == 1;
  switch (s) {
    case observable_switch::none: return true;
    case observable_switch::vn_x: return d.vn_x == 1;
    case observable_switch::vn_y: return d.vn_y == 1;
    // With vn_x = 1, vn_y = 0 and vn_m_info = 1 this is still off.
    case observable_switch::vn_m_info: return both_positions && d.vn_m_info == 1;
    case observable_switch::q_discord: return both_positions && d.vn_m_info == 1 && d.q_discord == 1;
    case observable_switch::ent_form: return d.ent_form == 1;
    case observable_switch::one_shot_hit: return d.m_options == 1;
    case observable_switch::first_passage: return d.m_options == 2 || d.m_options == 3;
    case observable_switch::hitting_times: return d.m_options == 3;
    case observable_switch::any_hit: return d.m_options >= 1 && d.m_options <= 3;
  }
  // Reached only by a value that is none of the enumerators.
  return false;
}

}  // namespace duowalk
