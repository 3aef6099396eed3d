/*
 * Builds the texts shown about a parameter file: what a record means, its label, and the messages
 * for faults, warnings and files that cannot be read. Record numbers count from 1 and index two
 * parallel tables, while fault and warning codes index two tables of printf templates. The message
 * functions with variable arguments pick a template and hand it to one shared formatter, which
 * puts the file name, record number and meaning in front. The templates and the arguments of the
 * callers form a contract the compiler does not check here, so the two must change together. The
 * tables are constant and no call depends on an earlier one.
 */
#include "model/records.h"

#include <cstdarg>
#include <cstdio>

namespace duowalk {

namespace {

// Meaning of each record, in file order.
const char* const meanings[last_record] = {
    "lattice half-width",                                      // 1
    "number of steps",                                         // 2
    "number of initial-state points",                          // 3
    "walker-1 position of each initial point",                 // 4
    "walker-2 position of each initial point",                 // 5
    "coin index of each initial point",                        // 6
    "real part of each initial amplitude",                     // 7
    "imaginary part of each initial amplitude",                // 8
    "separate coins and links per walker (1) or shared (0)",   // 9
    "random broken-link rate, walker 1",                       // 10
    "number of fixed broken links, walker 1",                  // 11
    "positions of walker 1's fixed broken links",              // 12
    "coin kind of walker 1 at every position",                 // 13
    "per-step coin for walker 1 (1) or not",                   // 14
    "walker 1's per-step coin, lower bound of theta",          // 15
    "walker 1's per-step coin, upper bound of theta",          // 16
    "walker 1's per-step coin, lower bound of phi",            // 17
    "walker 1's per-step coin, upper bound of phi",            // 18
    "walker 1's per-step coin, lower bound of psi",            // 19
    "walker 1's per-step coin, upper bound of psi",            // 20
    "coin impurity rate, walker 1",                            // 21
    "number of position-range coins, walker 1",                // 22
    "positions of walker 1's position-range coins",            // 23
    "walker 1's position-range coins, lower bounds of theta",  // 24
    "walker 1's position-range coins, upper bounds of theta",  // 25
    "walker 1's position-range coins, lower bounds of phi",    // 26
    "walker 1's position-range coins, upper bounds of phi",    // 27
    "walker 1's position-range coins, lower bounds of psi",    // 28
    "walker 1's position-range coins, upper bounds of psi",    // 29
    "reflecting ends, walker 1",                               // 30
    "random broken-link rate, walker 2",                       // 31
    "number of fixed broken links, walker 2",                  // 32
    "positions of walker 2's fixed broken links",              // 33
    "coin kind of walker 2 at every position",                 // 34
    "per-step coin for walker 2 (1) or not",                   // 35
    "walker 2's per-step coin, lower bound of theta",          // 36
    "walker 2's per-step coin, upper bound of theta",          // 37
    "walker 2's per-step coin, lower bound of phi",            // 38
    "walker 2's per-step coin, upper bound of phi",            // 39
    "walker 2's per-step coin, lower bound of psi",            // 40
    "walker 2's per-step coin, upper bound of psi",            // 41
    "coin impurity rate, walker 2",                            // 42
    "number of position-range coins, walker 2",                // 43
    "positions of walker 2's position-range coins",            // 44
    "walker 2's position-range coins, lower bounds of theta",  // 45
    "walker 2's position-range coins, upper bounds of theta",  // 46
    "walker 2's position-range coins, lower bounds of phi",    // 47
    "walker 2's position-range coins, upper bounds of phi",    // 48
    "walker 2's position-range coins, lower bounds of psi",    // 49
    "walker 2's position-range coins, upper bounds of psi",    // 50
    "reflecting ends, walker 2",                               // 51
    "number of target nodes",                                  // 52
    "walker-1 position of each target node",                   // 53
    "walker-2 position of each target node",                   // 54
    "hitting-measurement option",                              // 55
    "switch: von Neumann entropy of walker 1's position",      // 56
    "switch: von Neumann entropy of walker 2's position",      // 57
    "switch: von Neumann mutual information",                  // 58
    "switch: quantum discord",                                 // 59
    "switch: entanglement of formation",                       // 60
    "switch: gnuplot display",                                 // 61
    "collision phase",                                         // 62
};

// Label of each record as a parameter file written by the program gives it
// (the reader reads only the numbers after the label).
const char* const labels[last_record] = {
    "half_width_N",                          // 1
    "steps",                                 // 2
    "initial_points",                        // 3
    "point_position_walker_1",               // 4
    "point_position_walker_2",               // 5
    "point_coin_index",                      // 6
    "point_amplitude_real_part",             // 7
    "point_amplitude_imaginary_part",        // 8
    "different_line",                        // 9
    "broken_link_rate_walker_1",             // 10
    "fixed_broken_links_walker_1",           // 11
    "fixed_broken_link_positions_walker_1",  // 12
    "coin_walker_1",                         // 13
    "per_step_coin_walker_1",                // 14
    "per_step_theta_lower_walker_1",         // 15
    "per_step_theta_upper_walker_1",         // 16
    "per_step_phi_lower_walker_1",           // 17
    "per_step_phi_upper_walker_1",           // 18
    "per_step_psi_lower_walker_1",           // 19
    "per_step_psi_upper_walker_1",           // 20
    "coin_impurity_rate_walker_1",           // 21
    "range_coins_walker_1",                  // 22
    "range_coin_positions_walker_1",         // 23
    "range_coin_theta_lower_walker_1",       // 24
    "range_coin_theta_upper_walker_1",       // 25
    "range_coin_phi_lower_walker_1",         // 26
    "range_coin_phi_upper_walker_1",         // 27
    "range_coin_psi_lower_walker_1",         // 28
    "range_coin_psi_upper_walker_1",         // 29
    "reflecting_ends_walker_1",              // 30
    "broken_link_rate_walker_2",             // 31
    "fixed_broken_links_walker_2",           // 32
    "fixed_broken_link_positions_walker_2",  // 33
    "coin_walker_2",                         // 34
    "per_step_coin_walker_2",                // 35
    "per_step_theta_lower_walker_2",         // 36
    "per_step_theta_upper_walker_2",         // 37
    "per_step_phi_lower_walker_2",           // 38
    "per_step_phi_upper_walker_2",           // 39
    "per_step_psi_lower_walker_2",           // 40
    "per_step_psi_upper_walker_2",           // 41
    "coin_impurity_rate_walker_2",           // 42
    "range_coins_walker_2",                  // 43
    "range_coin_positions_walker_2",         // 44
    "range_coin_theta_lower_walker_2",       // 45
    "range_coin_theta_upper_walker_2",       // 46
    "range_coin_phi_lower_walker_2",         // 47
    "range_coin_phi_upper_walker_2",         // 48
    "range_coin_psi_lower_walker_2",         // 49
    "range_coin_psi_upper_walker_2",         // 50
    "reflecting_ends_walker_2",              // 51
    "target_nodes",                          // 52
    "target_position_walker_1",              // 53
    "target_position_walker_2",              // 54
    "hitting_measurement",                   // 55
    "von_neumann_entropy_walker_1",          // 56
    "von_neumann_entropy_walker_2",          // 57
    "von_neumann_mutual_information",        // 58
    "quantum_discord",                       // 59
    "entanglement_of_formation",             // 60
    "gnuplot_display",                       // 61
    "collision_phase",                       // 62
};

// Text of each fault, in the order of record_fault.
const char* const fault_texts[] = {
    // missing
    "the file ends before this record (only %d of the 61 records are present)",
    // empty_line
    "expected the record line, found an empty line (an extra separator line, or a "
    "separator line missing earlier)",
    // no_label
    "the record line begins with a blank or tab; it must begin with a label",
    // no_separator
    "expected a separator line (empty or one word) after it, found \"%s\"; is the "
    "separator line after this record missing?",
    // not_a_number
    "\"%s\" is not a number",
    // not_finite
    "\"%s\" is not a finite number",
    // no_number
    "expected one number, found none",
    // too_many_numbers
    "expected one number, found %d",
    // count_mismatch
    "expected %d numbers (the count given by record %d), found %d",
    // negative
    "value %.15g is negative; it must be at least 0",
    // not_an_int
    "value %.15g%s does not fit an int",
    // too_many_steps
    "value %.15g is too large: the step count plus the initial instant must fit an int",
    // position_outside
    "value %.15g%s is outside %d..%d",
    // coin_index_outside
    "value %.15g%s is outside 0..3",
    // duplicate_point
    "points %d and %d are both at (%d, %d) with coin index %d; a later point would "
    "overwrite the earlier one while both count in the normalisation",
    // amplitudes_zero
    "the initial amplitudes of records 7 and 8 have no weight (all zero), so the "
    "state cannot be normalised",
    // amplitudes_overflow
    "the initial amplitudes of records 7 and 8 are too large: the sum of their "
    "squares overflows",
    // kept_value
    "no number on the line; it keeps the value %.15g of the record before it",
};

// record_message uses the enumerator's value as the index, so the table needs one text per
// enumerator: 18 texts mean that kept_value must be 17. This also stops the build when a lost
// comma joins two neighbouring texts into one. It compares the count alone: two swapped texts
// pass, and kept_value has to remain the last enumerator, since one added after it would go
// unnoticed here and index past the end.
static_assert(sizeof fault_texts / sizeof fault_texts[0] ==
              static_cast<int>(record_fault::kept_value) + 1);

// Text of each warning, in the order of record_warning.
const char* const warning_texts[] = {
    // not_a_coin_kind
    "code %d is not a coin kind; it acts as the zero coin: all amplitude at those positions is "
    "lost",
    // link_rate_below_zero
    "rate %.15g is below 0: no link ever breaks at random, as with rate 0",
    // link_rate_above_one
    "rate %.15g is above 1: every link between positions %d and %d breaks at every step",
    // impurity_rate_below_zero
    "rate %.15g is below 0: no site ever takes a random coin impurity, as with rate 0",
    // impurity_rate_above_one
    "rate %.15g is above 1: every site from %d to %d takes a random coin at every step",
    // bound_reversed
    "lower bound %.15g is above the upper bound %.15g of record %d: the angle is drawn between "
    "the two as given, i.e. from the upper bound up to the lower one",
    // range_bound_reversed
    "lower bound %.15g%s is above its upper bound %.15g in record %d: the angle is drawn between "
    "the two as given, i.e. from the upper bound up to the lower one",
    // mutual_information_off
    "it is switched on, but the mutual information is computed only with records 56 and 57 "
    "both switched on (they are %d and %d): its series are written as zeros",
    // discord_off
    "it is switched on, but the discord is computed only with records 56, 57 and 58 all "
    "switched on (they are %d, %d and %d): its series are written as zeros",
    // content_after_last
    "the file goes on after the last record (line %d: \"%s\"); nothing after it is read",
    // switch_not_0_or_1
    "value %.15g is neither 0 nor 1: it is read as %s (the value is cut to a whole number, and "
    "only 1 is on)",
    // line_mode_unknown
    "code %d is neither 0 (one shared line) nor 1 (separate lines): walker 2 has a line of its "
    "own, but its coin impurity rate (record 42) is not used: it takes a random coin impurity "
    "on the sites and steps where walker 1 takes one, at walker 1's rate (record 21)",
    // hitting_mode_unknown
    "code %d is none of the options 0 to 3: nothing is measured on the targets, as with 0, and "
    "the hitting series are written as zeros",
    // angle_bound_large
    "bound %.15g%s is beyond 1e6 in magnitude: the angle counts only modulo 2 pi, and this far "
    "out rounding takes digits of the angle within its turn (past about 2.8e16, all of them)",
    // angle_span_overflows
    "lower bound %.15g%s and upper bound %.15g of record %d are so far apart that their "
    "difference overflows: every angle drawn between them is not a number, and so is every "
    "amplitude the coin acts on",
    // number_in_hexadecimal
    "\"%s\"%s is a hexadecimal number: it is read as %.15g",
    // number_with_leading_zero
    "\"%s\"%s begins with a 0: it is read as the decimal %.15g, not as an octal number",
};

// The same check for the warnings: 17 texts, so number_with_leading_zero must be 16 and stay last.
// A new warning goes before it in both the enum and the table, at the same place, or else this
// line has to name the new last one. Several texts above cite other records by number, such as 56
// to 58, so renumbering records means editing those texts too.
static_assert(sizeof warning_texts / sizeof warning_texts[0] ==
              static_cast<int>(record_warning::number_with_leading_zero) + 1);

// Fills the template and puts the location in front. For file "w.txt", r = 2, the text of
// record_fault::negative and the argument -3.0, the result is "w.txt: record 2 (number of steps):
// value -3 is negative; it must be at least 0". The caller starts args and ends it; after this
// call args may have been used up, so the caller can do nothing with it but va_end.
std::string message_of(const std::string& file, int r, const char* format, std::va_list args) {
  // Holds 511 characters and the terminating zero. The limit applies to the filled template alone;
  // the file name and the record's meaning are joined on afterwards as strings, so a long path is
  // not cut.
  char text[512];
  // vsnprintf cuts a text that is too long and still terminates it, which matters for templates
  // that quote a word or line through %s. It consumes args: a second formatting pass, for instance
  // to measure the length first, would need a va_copy made before this one.
  std::vsnprintf(text, sizeof text, format, args);
  // A record number outside the tables still gives a message, with "no such record" between the
  // brackets, because record_meaning checks the range itself.
  return file + ": record " + std::to_string(r) + " (" + record_meaning(r) + "): " + text;
}

}  // namespace

// Names one number of a record line that holds several. k counts from 0 and the text from 1, so k
// = 2 gives " (number 3 on the line)". The leading blank is needed because the templates put this
// %s directly after the value or its closing quote: "value %.15g%s is outside %d..%d" becomes
// "value 12 (number 3 on the line) is outside -10..10". As a variable argument it must be passed
// through c_str(); a temporary string lives until the end of the full call expression, long enough
// for the formatting.
std::string entry_name(int k) { return " (number " + std::to_string(k + 1) + " on the line)"; }

// The returned pointer refers to a string literal, so it stays valid for the whole run and must
// not be freed.
const char* record_meaning(int r) {
  if (r < 1 || r > last_record) return "no such record";
  // Records count from 1 and the array from 0: r = 13 reads meanings[12], "coin kind of walker 1
  // at every position". The array's size is last_record, so a new record needs its own line in
  // both tables; one left out would compile and leave a null pointer at the end.
  return meanings[r - 1];
}

// Works as record_meaning does, on the table of labels. Each label is a single word without
// blanks, and the fallback keeps to that form as well.
const char* record_label(int r) {
  if (r < 1 || r > last_record) return "no_such_record";
  return labels[r - 1];
}

// The arguments after f must match the template of f in number, order and type: int for %d, double
// for %.15g, const char* for %s. For position_outside that is a double, a const char* and two
// ints. A whole number meant for %.15g has to be converted to double first, and a std::string
// passed through c_str(), since nothing converts them on the way.
std::string record_message(const std::string& file, int r, record_fault f, ...) {
  std::va_list args;
  // va_start takes the last named parameter. It has to stay a by-value parameter: with a reference
  // there the behaviour is undefined.
  va_start(args, f);
  std::string m = message_of(file, r, fault_texts[static_cast<int>(f)], args);
  // The message is already a string of its own here, so ending args cannot affect it. Each
  // va_start needs its va_end in the same function, which is why message_of leaves this step to
  // its callers.
  va_end(args);
  return m;
}

// The counterpart of record_message for warnings, with the same demands on the arguments.
// link_rate_above_one takes a double and two ints: 1.5, -10 and 10 give "rate 1.5 is above 1:
// every link between positions -10 and 10 breaks at every step".
std::string warning_message(const std::string& file, int r, record_warning w, ...) {
  std::va_list args;
  va_start(args, w);
  std::string m = message_of(file, r, warning_texts[static_cast<int>(w)], args);
  va_end(args);
  return m;
}

// For a failure that concerns the file as a whole, so no record is named. The reason goes between
// the brackets as it is, without printf formatting, so a percent sign in it is harmless.
std::string unreadable_message(const std::string& file, const char* reason) {
  return file + ": cannot read the parameter file (" + reason + ")";
}

// Words the refusal by kind of file: a folder gives "w.txt: cannot read the parameter file (it is
// a folder, not a regular file)". The names are indexed by the enumerator's value, so the named
// kinds must be 0 to 4 in the order listed, and a new one needs its name at the matching place.
std::string not_regular_message(const std::string& file, file_kind kind) {
  // By file_kind.
  static const char* const names[] = {"a FIFO", "a character device", "a block device", "a folder",
                                      "a socket"};
  // Has to come before the lookup, because other has no entry in names.
  if (kind == file_kind::other) return unreadable_message(file, "it is not a regular file");
  const std::string reason =
      std::string("it is ") + names[static_cast<int>(kind)] + ", not a regular file";
  // reason is a named local, so the pointer from c_str() stays valid throughout the call, and the
  // result is a separate string that does not refer to it.
  return unreadable_message(file, reason.c_str());
}

}  // namespace duowalk
