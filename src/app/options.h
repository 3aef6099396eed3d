// The command line: duowalk [--input FILE] [--output DIR] [--seed S] [--threads T]
// [--spectra qr|exact] [--realisations R] [--keep-each] [--png] [--quiet] [--template] [--help]
// [--version] [--marginals] [--snapshots LIST].
#pragma once

#include <string>
#include <vector>

#include "duowalk/duowalk.h"

namespace duowalk {

// One item of --snapshots: the instants first, first + stride, ... up to last.
struct instant_range {
  int first = 0, last = 0, stride = 1;
};

struct command_line {
  run_options options;  // the seed only when --seed gives it
  std::string input = "parse_file.txt";
  std::string output = "Output";
  bool png = false;
  bool marginals = false;  // also each walker's distribution and the coincidence probability
  std::vector<instant_range> snapshots;  // --snapshots, as given
  bool quiet = false;  // no echo of the parameters, no step = t lines; warnings and notes stay
  bool help = false;
  bool version = false;
  bool print_template = false;
};

// Throws input_error with a usage message on an unknown or malformed option.
command_line parse_command_line(int argc, char** argv);
const char* usage_text();
// The instants of --snapshots' items, increasing, each once; throws
// input_error naming the first item beyond the walk's instants 0..steps.
std::vector<int> snapshot_instants(const std::vector<instant_range>& items, int steps);

}  // namespace duowalk
