// The parameter file: 61 positional records, each a record line and a
// separator line. The reader checks every record once, echoes it, and builds
// the context in file order; a fault throws input_error naming the record.
#pragma once

#include <string>

#include "walk/simulation.h"

namespace duowalk {

// Reads the file at path into ctx. Echo lines go to standard output, notes to
// standard error.
void parser(context& ctx, const std::string& path = "parse_file.txt");

// Reads parameter-file text already in memory into ctx, exactly as parser()
// reads a file; name stands for the file in messages.
void parse_text(context& ctx, const std::string& text, const std::string& name);

}  // namespace duowalk
