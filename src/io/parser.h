// The parameter file: 61 positional records, each a record line and a
// separator line. The reader checks every record once, echoes it, and builds
// the walk description in file order; a fault throws input_error naming the
// record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "model/description.h"
#include "walk/simulation.h"

namespace duowalk {

struct reader_settings {
  std::FILE* echo = stdout;    // the echo of every value read; nullptr: none
  // A note for every record that keeps the value before it, and a warning for
  // every value that does something other than the file seems to ask; nullptr: none.
  std::FILE* notes = stderr;
  std::uint64_t max_bytes = 0;  // the most memory the walk may take (0: this machine's)
};

// Reads the file at path.
walk_description read_parameter_file(const std::string& path, const reader_settings& settings = {});
// Reads parameter-file text already in memory, exactly as the file would be
// read; name stands for the file in messages.
walk_description read_parameter_text(const std::string& text, const std::string& name,
                                      const reader_settings& settings = {});

// The file (or text) read into ctx.desc, echoed on standard output with
// notes and warnings on standard error, and the walk set up from it (set_up_walk).
void parser(simulation& ctx, const std::string& path = "parse_file.txt");
void parse_text(simulation& ctx, const std::string& text, const std::string& name);

}  // namespace duowalk
