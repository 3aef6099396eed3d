#include "io/template.h"

namespace duowalk {

namespace {

// One record of the template: its line (label and numbers) and the one word
// on the separator line after it that tells what the record means.
struct template_record {
  const char* line;
  const char* note;
};

// A Hadamard walk of two walkers on a 5-site cycle, started together at the
// origin in an equal superposition of coin states 1 and 2, watched at one target.
const template_record records[] = {
    {"half_width_N 2", "walker_positions_run_over_-N..N_on_a_cycle"},
    {"steps 3", "instants_0..steps_are_recorded"},
    {"initial_points 2", "number_of_entries_in_each_of_the_next_five_lists"},
    {"point_position_walker_1 0 0", "each_in_-N..N"},
    {"point_position_walker_2 0 0", "each_in_-N..N"},
    {"point_coin_index 1 2", "0..3_=_2*coin_of_walker_1+coin_of_walker_2;_coin_0_moves_toward_+N"},
    {"point_amplitude_real_part 1 0", "amplitudes_are_normalised_when_read"},
    {"point_amplitude_imaginary_part 0 1", "amplitudes_are_normalised_when_read"},
    {"different_line 0", "1_each_walker_has_its_own_coins_and_links;_0_walker_2_shares_walker_1's"},
    {"broken_link_rate_walker_1 0", "probability_that_a_link_breaks_for_one_step"},
    {"fixed_broken_links_walker_1 0", "number_of_positions_in_the_next_list"},
    {"fixed_broken_link_positions_walker_1", "link_from_each_listed_position_to_the_next_is_always_broken"},
    {"coin_walker_1 0",
     "-2_identity_-1_flip_0_Hadamard_1_Grover_2_none_3_random_4_range_5_per_step"},
    {"per_step_coin_walker_1 0", "1_one_random_coin_per_step_for_every_position_(bounds_below)"},
    {"per_step_theta_lower_walker_1 0", "radians;_used_only_when_per_step_coin_is_1"},
    {"per_step_theta_upper_walker_1 1.5707963267948966", "radians"},
    {"per_step_phi_lower_walker_1 0", "radians"},
    {"per_step_phi_upper_walker_1 1.5707963267948966", "radians"},
    {"per_step_psi_lower_walker_1 0", "radians"},
    {"per_step_psi_upper_walker_1 1.5707963267948966", "radians"},
    {"coin_impurity_rate_walker_1 0", "probability_of_a_random_coin_per_interior_position_and_step"},
    {"range_coins_walker_1 0", "number_of_entries_in_each_of_the_next_seven_lists"},
    {"range_coin_positions_walker_1", "each_in_-N..N;_these_positions_get_coin_kind_4"},
    {"range_coin_theta_lower_walker_1", "one_bound_per_listed_position;_radians"},
    {"range_coin_theta_upper_walker_1", "one_bound_per_listed_position;_radians"},
    {"range_coin_phi_lower_walker_1", "one_bound_per_listed_position;_radians"},
    {"range_coin_phi_upper_walker_1", "one_bound_per_listed_position;_radians"},
    {"range_coin_psi_lower_walker_1", "one_bound_per_listed_position;_radians"},
    {"range_coin_psi_upper_walker_1", "one_bound_per_listed_position;_radians"},
    {"reflecting_ends_walker_1 0", "1_puts_the_flip_coin_at_-N_and_+N"},
    {"broken_link_rate_walker_2 0", "used_only_when_different_line_is_1"},
    {"fixed_broken_links_walker_2 0", "number_of_positions_in_the_next_list"},
    {"fixed_broken_link_positions_walker_2", "used_only_when_different_line_is_1"},
    {"coin_walker_2 0", "codes_as_for_walker_1;_used_only_when_different_line_is_1"},
    {"per_step_coin_walker_2 0", "1_one_random_coin_per_step_for_every_position_(bounds_below)"},
    {"per_step_theta_lower_walker_2 0", "radians;_used_only_when_per_step_coin_is_1"},
    {"per_step_theta_upper_walker_2 1.5707963267948966", "radians"},
    {"per_step_phi_lower_walker_2 0", "radians"},
    {"per_step_phi_upper_walker_2 1.5707963267948966", "radians"},
    {"per_step_psi_lower_walker_2 0", "radians"},
    {"per_step_psi_upper_walker_2 1.5707963267948966", "radians"},
    {"coin_impurity_rate_walker_2 0", "used_only_when_different_line_is_1"},
    {"range_coins_walker_2 0", "number_of_entries_in_each_of_the_next_seven_lists"},
    {"range_coin_positions_walker_2", "each_in_-N..N;_these_positions_get_coin_kind_4"},
    {"range_coin_theta_lower_walker_2", "one_bound_per_listed_position;_radians"},
    {"range_coin_theta_upper_walker_2", "one_bound_per_listed_position;_radians"},
    {"range_coin_phi_lower_walker_2", "one_bound_per_listed_position;_radians"},
    {"range_coin_phi_upper_walker_2", "one_bound_per_listed_position;_radians"},
    {"range_coin_psi_lower_walker_2", "one_bound_per_listed_position;_radians"},
    {"range_coin_psi_upper_walker_2", "one_bound_per_listed_position;_radians"},
    {"reflecting_ends_walker_2 0", "1_puts_the_flip_coin_at_-N_and_+N"},
    {"target_nodes 1", "number_of_entries_in_each_of_the_next_two_lists"},
    {"target_position_walker_1 1", "each_in_-N..N"},
    {"target_position_walker_2 -1", "each_in_-N..N"},
    {"hitting_measurement 2", "0_none_1_one_shot_2_first_passage_3_first_passage_with_hitting_times"},
    {"von_neumann_entropy_walker_1 1", "1_computes_it"},
    {"von_neumann_entropy_walker_2 1", "1_computes_it"},
    {"von_neumann_mutual_information 1", "1_computes_it"},
    {"quantum_discord 0", "1_computes_it"},
    {"entanglement_of_formation 1", "1_computes_it"},
    {"gnuplot_display 0", "1_shows_every_result_file;_nothing_after_this_line_is_read"},
};

static_assert(sizeof records / sizeof records[0] == 61);

}  // namespace

void print_template(std::FILE* out) {
  for (const template_record& r : records) std::fprintf(out, "%s\n%s\n", r.line, r.note);
}

}  // namespace duowalk
