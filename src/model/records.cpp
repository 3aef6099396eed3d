#include "model/records.h"

#include <cstdarg>
#include <cstdio>


namespace duowalk {

namespace {

// Meaning of each record, in file order.
const char* const meanings[record_count] = {
    "lattice half-width",                                               // 1
    "number of steps",                                                  // 2
    "number of initial-state points",                                   // 3
    "walker-1 position of each initial point",                          // 4
    "walker-2 position of each initial point",                          // 5
    "coin index of each initial point",                                 // 6
    "real part of each initial amplitude",                              // 7
    "imaginary part of each initial amplitude",                         // 8
    "separate coins and links per walker (1) or shared (0)",            // 9
    "random broken-link rate, walker 1",                                // 10
    "number of fixed broken links, walker 1",                           // 11
    "positions of walker 1's fixed broken links",                       // 12
    "coin kind of walker 1 at every position",                          // 13
    "per-step coin for walker 1 (1) or not",                            // 14
    "walker 1's per-step coin, lower bound of theta",                   // 15
    "walker 1's per-step coin, upper bound of theta",                   // 16
    "walker 1's per-step coin, lower bound of phi",                     // 17
    "walker 1's per-step coin, upper bound of phi",                     // 18
    "walker 1's per-step coin, lower bound of psi",                     // 19
    "walker 1's per-step coin, upper bound of psi",                     // 20
    "coin impurity rate, walker 1",                                     // 21
    "number of position-range coins, walker 1",                         // 22
    "positions of walker 1's position-range coins",                     // 23
    "walker 1's position-range coins, lower bounds of theta",           // 24
    "walker 1's position-range coins, upper bounds of theta",           // 25
    "walker 1's position-range coins, lower bounds of phi",             // 26
    "walker 1's position-range coins, upper bounds of phi",             // 27
    "walker 1's position-range coins, lower bounds of psi",             // 28
    "walker 1's position-range coins, upper bounds of psi",             // 29
    "reflecting ends, walker 1",                                        // 30
    "random broken-link rate, walker 2",                                // 31
    "number of fixed broken links, walker 2",                           // 32
    "positions of walker 2's fixed broken links",                       // 33
    "coin kind of walker 2 at every position",                          // 34
    "per-step coin for walker 2 (1) or not",                            // 35
    "walker 2's per-step coin, lower bound of theta",                   // 36
    "walker 2's per-step coin, upper bound of theta",                   // 37
    "walker 2's per-step coin, lower bound of phi",                     // 38
    "walker 2's per-step coin, upper bound of phi",                     // 39
    "walker 2's per-step coin, lower bound of psi",                     // 40
    "walker 2's per-step coin, upper bound of psi",                     // 41
    "coin impurity rate, walker 2",                                     // 42
    "number of position-range coins, walker 2",                         // 43
    "positions of walker 2's position-range coins",                     // 44
    "walker 2's position-range coins, lower bounds of theta",           // 45
    "walker 2's position-range coins, upper bounds of theta",           // 46
    "walker 2's position-range coins, lower bounds of phi",             // 47
    "walker 2's position-range coins, upper bounds of phi",             // 48
    "walker 2's position-range coins, lower bounds of psi",             // 49
    "walker 2's position-range coins, upper bounds of psi",             // 50
    "reflecting ends, walker 2",                                        // 51
    "number of target nodes",                                           // 52
    "walker-1 position of each target node",                            // 53
    "walker-2 position of each target node",                            // 54
    "hitting-measurement option",                                       // 55
    "switch: von Neumann entropy of walker 1's position",               // 56
    "switch: von Neumann entropy of walker 2's position",               // 57
    "switch: von Neumann mutual information",                           // 58
    "switch: quantum discord",                                          // 59
    "switch: entanglement of formation",                                // 60
    "switch: gnuplot display",                                          // 61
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
    // amplitudes_zero
    "the initial amplitudes of records 7 and 8 have no weight (all zero), so the "
    "state cannot be normalised",
    // amplitudes_overflow
    "the initial amplitudes of records 7 and 8 are too large: the sum of their "
    "squares overflows",
    // kept_value
    "no number on the line; it keeps the value %.15g of the record before it",
};

static_assert(sizeof fault_texts / sizeof fault_texts[0] ==
              static_cast<int>(record_fault::kept_value) + 1);

}  // namespace

const char* record_meaning(int r) {
  if (r < 1 || r > record_count) return "no such record";
  return meanings[r - 1];
}

std::string record_message(const std::string& file, int r, record_fault f, ...) {
  char text[512];
  std::va_list args;
  va_start(args, f);
  std::vsnprintf(text, sizeof text, fault_texts[static_cast<int>(f)], args);
  va_end(args);
  return file + ": record " + std::to_string(r) + " (" + record_meaning(r) + "): " + text;
}

std::string unreadable_message(const std::string& file, const char* reason) {
  return file + ": cannot read the parameter file (" + reason + ")";
}

}  // namespace duowalk
