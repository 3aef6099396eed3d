/*
 * Prints a ready-to-run set of walk parameters as text, each record explained by the line under
 * it. A fixed table holds the sample numbers and the explanations; the labels and the number of
 * records come from the code that defines the records, and the list of coin codes from the coin
 * kinds' table. One pass over the table writes two lines per record, so the position of a row
 * alone ties its numbers to a label.
 */
#include "io/template.h"

#include <string>

#include "coins/coin_kinds.h"
#include "model/records.h"

namespace duowalk {

namespace {

// One record of the template: the numbers after its label, and the one word
// on the separator line after it that tells what the record means (nullptr:
// the coin kinds' codes, from their table).
struct template_record {
  // Never null, since print_template looks at its first character; "" stands for an empty list.
  // The numbers must agree with the count record before them: record 3 holds 2, so records 4 to 8
  // hold two numbers each.
  const char* values;
  const char* note;
};

// A Hadamard walk of two walkers on a 5-site cycle, started together at the
// origin in an equal superposition of coin states 1 and 2, watched at one target.
const template_record records[] = {
    {"2", "walker_positions_run_over_-N..N_on_a_cycle"},
    {"3", "instants_0..steps_are_recorded"},
    {"2", "number_of_entries_in_each_of_the_next_five_lists"},
    {"0 0", "each_in_-N..N"},
    {"0 0", "each_in_-N..N"},
    {"1 2", "0..3_=_2*coin_of_walker_1+coin_of_walker_2;_coin_0_moves_toward_+N"},
    {"1 0", "amplitudes_are_normalised_when_read"},
    {"0 1", "amplitudes_are_normalised_when_read"},
    {"0", "1_each_walker_has_its_own_coins_and_links;_0_walker_2_shares_walker_1's"},
    {"0", "probability_that_a_link_breaks_for_one_step"},
    {"0", "number_of_positions_in_the_next_list"},
    {"", "link_from_each_listed_position_to_the_next_is_always_broken"},
    {"0", nullptr},
    {"0", "1_one_random_coin_per_step_for_every_position_(bounds_below)"},
    {"0", "radians;_used_only_when_per_step_coin_is_1"},
    {"1.5707963267948966", "radians"},
    {"0", "radians"},
    {"1.5707963267948966", "radians"},
    {"0", "radians"},
    {"1.5707963267948966", "radians"},
    {"0", "probability_of_a_random_coin_per_interior_position_and_step"},
    {"0", "number_of_entries_in_each_of_the_next_seven_lists"},
    {"", "each_in_-N..N;_these_positions_get_coin_kind_4"},
    {"", "one_bound_per_listed_position;_radians"},
    {"", "one_bound_per_listed_position;_radians"},
    {"", "one_bound_per_listed_position;_radians"},
    {"", "one_bound_per_listed_position;_radians"},
    {"", "one_bound_per_listed_position;_radians"},
    {"", "one_bound_per_listed_position;_radians"},
    {"0", "1_puts_the_flip_coin_at_-N_and_+N"},
    {"0", "used_only_when_different_line_is_1"},
    {"0", "number_of_positions_in_the_next_list"},
    {"", "used_only_when_different_line_is_1"},
    {"0", "codes_as_for_walker_1;_used_only_when_different_line_is_1"},
    {"0", "1_one_random_coin_per_step_for_every_position_(bounds_below)"},
    {"0", "radians;_used_only_when_per_step_coin_is_1"},
    {"1.5707963267948966", "radians"},
    {"0", "radians"},
    {"1.5707963267948966", "radians"},
    {"0", "radians"},
    {"1.5707963267948966", "radians"},
    {"0", "used_only_when_different_line_is_1"},
    {"0", "number_of_entries_in_each_of_the_next_seven_lists"},
    {"", "each_in_-N..N;_these_positions_get_coin_kind_4"},
    {"", "one_bound_per_listed_position;_radians"},
    {"", "one_bound_per_listed_position;_radians"},
    {"", "one_bound_per_listed_position;_radians"},
    {"", "one_bound_per_listed_position;_radians"},
    {"", "one_bound_per_listed_position;_radians"},
    {"", "one_bound_per_listed_position;_radians"},
    {"0", "1_puts_the_flip_coin_at_-N_and_+N"},
    {"1", "number_of_entries_in_each_of_the_next_two_lists"},
    {"1", "each_in_-N..N"},
    {"-1", "each_in_-N..N"},
    {"2", "0_none_1_one_shot_2_first_passage_3_first_passage_with_hitting_times"},
    {"1", "1_computes_it"},
    {"1", "1_computes_it"},
    {"1", "1_computes_it"},
    {"0", "1_computes_it"},
    {"1", "1_computes_it"},
    {"0", "1_shows_every_result_file"},
    {"0",
     "radians;_after_each_step_every_amplitude_where_both_walkers_share_a_site_is_multiplied_by_"
     "e^(i_phi);_optional;_nothing_after_this_line_is_read"},
};

// Keeps the loop in print_template inside the table when a record is added or removed. It checks
// the number of rows only: two rows swapped would still compile and be printed under each other's
// labels.
static_assert(sizeof records / sizeof records[0] == last_record);

}  // namespace

void print_template(std::FILE* out) {
  // Kept in a local for the whole loop, because the pointer from c_str() is valid only while this
  // string lives.
  const std::string codes = coin_codes_note();
  // Records are numbered from 1 and rows from 0: record 1 is records[0].
  for (int r = 1; r <= last_record; ++r) {
    const template_record& rec = records[r - 1];
    // The blank after the label is left out when there are no numbers: record 1 gives its label, a
    // blank and 2, while record 12, an empty list, gives the label alone. Record 13 has no note of
    // its own and takes the coin codes.
    std::fprintf(out, "%s%s%s\n%s\n", record_label(r), rec.values[0] ? " " : "", rec.values,
                 rec.note != nullptr ? rec.note : codes.c_str());
  }
}

}  // namespace duowalk
