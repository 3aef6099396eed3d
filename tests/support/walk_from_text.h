// A simulation set up from a parameter file or its text, as the command line
// reads it: echoed on standard output with notes and warnings on standard
// error, the size checked against ctx.options.max_bytes, then set up.
#pragma once

#include <cstdio>
#include <string>

#include "io/parser.h"
#include "walk/creation.h"
#include "walk/simulation.h"

namespace duowalk::testing {

inline reader_settings as_the_program_reads(const simulation& ctx) {
  return reader_settings{stdout, stderr, walk_size_check(ctx.options.max_bytes)};
}

inline void parser(simulation& ctx, const std::string& path = "parse_file.txt") {
  ctx.desc = read_parameter_file(path, as_the_program_reads(ctx));
  set_up_walk(ctx);
}

inline void parse_text(simulation& ctx, const std::string& text, const std::string& name) {
  ctx.desc = read_parameter_text(text, name, as_the_program_reads(ctx));
  set_up_walk(ctx);
}

}  // namespace duowalk::testing
