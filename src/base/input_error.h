// A fault in the user's input: the run stops with this message and status 2.
#pragma once

#include <stdexcept>
#include <string>

namespace duowalk {

struct input_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace duowalk
