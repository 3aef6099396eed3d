// The records of the parameter file by number: what each one means and every
// message the reader can give about one of them, kept in one table.
#pragma once

#include <string>

namespace duowalk {

// The records every file holds, and the last record: record 62, the
// collision phase, may follow record 61 or be left out.
inline constexpr int record_count = 61;
inline constexpr int last_record = 62;

// What can be wrong with one record (or, for kept_value, what the reader notes).
enum class record_fault {
  missing,              // (int records found)
  empty_line,           //
  no_label,             //
  no_separator,         // (const char* line found)
  not_a_number,         // (const char* token)
  not_finite,           // (const char* token)
  no_number,            //
  too_many_numbers,     // (int found)
  count_mismatch,       // (int expected, int count record, int found)
  negative,             // (double value)
  not_an_int,           // (double value, const char* where)
  too_many_steps,       // (double value)
  position_outside,     // (double value, const char* where, int lo, int hi)
  coin_index_outside,   // (double value, const char* where)
  duplicate_point,      // (int earlier, int later, int i, int j, int coin index), points from 1
  amplitudes_zero,      //
  amplitudes_overflow,  //
  kept_value,           // (double value)
};

// What the reader warns about: a value that is taken, but does something
// other than the file seems to ask, never changing what the walk does.
enum class record_warning {
  not_a_coin_kind,           // (int code)
  link_rate_below_zero,      // (double rate)
  link_rate_above_one,       // (double rate, int lo, int hi) the positions the links join
  impurity_rate_below_zero,  // (double rate)
  impurity_rate_above_one,   // (double rate, int lo, int hi) the sites
  bound_reversed,            // (double lower, double upper, int upper's record)
  range_bound_reversed,      // (double lower, const char* where, double upper, int upper's record)
  mutual_information_off,    // (int record 56, int record 57)
  discord_off,               // (int record 56, int record 57, int record 58)
  content_after_last,        // (int line, const char* its text) what follows is not read
  switch_not_0_or_1,         // (double value, const char* "on" or "off")
  line_mode_unknown,         // (int code)
  hitting_mode_unknown,      // (int code)
  angle_bound_large,         // (double bound, const char* where)
  angle_span_overflows,      // (double lower, const char* where, double upper, int upper's record)
  number_in_hexadecimal,     // (const char* word, const char* where, double value)
  number_with_leading_zero,  // (const char* word, const char* where, double value)
};

// The largest magnitude of an angle bound that goes without a warning, in
// radians: some 159,000 turns, beyond any angle a walk means (the coin's
// angles count only modulo 2 pi), while the double still holds the angle
// within its turn to 1.2e-10; its rounding grows tenfold with the bound,
// reaching the results' sixth decimal near 1e9 and a whole turn near 2.8e16.
inline constexpr double largest_plain_angle = 1e6;

// Meaning of record r (1..62), as it is named in messages.
const char* record_meaning(int r);
// Its label, the first word of its line in a file the program writes.
const char* record_label(int r);

// How a message names entry k (from 0) of a list record: " (number <k + 1> on the line)".
std::string entry_name(int k);

// "<file>: record <r> (<meaning>): <text of the fault>", the fault's text
// filled from the arguments listed above; `where` is "" for a scalar record or
// names the entry of a list, e.g. " (number 2 on the line)".
std::string record_message(const std::string& file, int r, record_fault f, ...);

// "<file>: record <r> (<meaning>): <text of the warning>", the text filled
// from the arguments listed above.
std::string warning_message(const std::string& file, int r, record_warning w, ...);

// "<file>: cannot read the parameter file (<reason>)".
std::string unreadable_message(const std::string& file, const char* reason);

// What a path names when it is not a regular file.
enum class file_kind { fifo, character_device, block_device, folder, socket, other };

// "<file>: cannot read the parameter file (it is a FIFO, not a regular file)".
std::string not_regular_message(const std::string& file, file_kind kind);

}  // namespace duowalk
