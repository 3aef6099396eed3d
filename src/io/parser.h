// The parameter file: 61 positional records and an optional 62nd (the
// collision phase), each a record line and a separator line. The reader
// checks every record once (model/walk_checks.h), echoes it, and builds the
// walk in file order; a fault throws input_error naming the record.
#pragma once

#include <cstdio>
#include <string>

#include "model/description.h"
#include "model/walk_checks.h"

namespace duowalk {

struct reader_settings {
  std::FILE* echo = stdout;  // the echo of every value read; nullptr: none
  // A note for every record that keeps the value before it, and a warning for
  // every value that does something other than the file seems to ask; nullptr: none.
  std::FILE* notes = stderr;
  // Whether the walk fits the memory (walk/creation.h walk_size_check),
  // after record 9 and at the end; empty: not checked.
  size_check size;
};

// Reads the file at path.
walk read_parameter_file(const std::string& path, const reader_settings& settings = {});
// Reads parameter-file text already in memory, exactly as the file would be
// read; name stands for the file in messages.
walk read_parameter_text(const std::string& text, const std::string& name,
                         const reader_settings& settings = {});

}  // namespace duowalk
