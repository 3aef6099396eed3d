// The command line: duowalk [--seed S] [--threads T] [--spectra qr|exact] [--png] [--template]
// [--help] [--version].
#pragma once

#include <string>

#include "walk/simulation.h"

namespace duowalk {

struct command_line {
  run_settings options;
  bool seed_given = false;
  bool help = false;
  bool version = false;
  bool print_template = false;
};

// Throws input_error with a usage message on an unknown or malformed option.
command_line parse_command_line(int argc, char** argv);
const char* usage_text();

}  // namespace duowalk
