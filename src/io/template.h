// A complete, valid parameter file whose labels and separator words explain
// each record, for a new user to edit.
#pragma once

#include <cstdio>

namespace duowalk {

void print_template(std::FILE* out);

}  // namespace duowalk
