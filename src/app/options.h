// The command line: duowalk [--input FILE] [--output DIR] [--seed S] [--threads T]
// [--spectra qr|exact] [--realisations R] [--keep-each] [--png] [--quiet] [--template] [--help]
// [--version] [--marginals].
#pragma once

#include <string>

#include "duowalk/duowalk.h"

namespace duowalk {

struct command_line {
  run_options options;  // the seed only when --seed gives it
  std::string input = "parse_file.txt";
  std::string output = "Output";
  bool png = false;
  bool marginals = false;  // also each walker's distribution and the coincidence probability
  bool quiet = false;      // no echo of the parameters, no step = t lines
  bool help = false;
  bool version = false;
  bool print_template = false;
};

// Throws input_error with a usage message on an unknown or malformed option.
command_line parse_command_line(int argc, char** argv);
const char* usage_text();

}  // namespace duowalk
