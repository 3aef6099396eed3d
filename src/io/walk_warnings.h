// What the reader warns about in a walk: a value that is taken but does
// something other than its record seems to ask (a code that is no coin kind,
// a rate outside [0, 1], reversed angle bounds, an observable switched on
// without the ones it needs). The walk runs as it is; the warnings only say
// so, each as "<name>: record <r> (<meaning>): <text>", in record order.
#pragma once

#include <string>
#include <vector>

#include "model/description.h"

namespace duowalk {

// The switches of records 56 to 59 as a file gives them (only 1 is on); the
// warnings quote them.
struct switch_values {
  int S_x = 0, S_y = 0, Iv_xy = 0, discord = 0;
};

// The switches of a walk built in code, 1 on and 0 off.
switch_values switch_values_of(const walk& d);

// The warnings about walk d, named `name`, only for the values the walk uses.
std::vector<std::string> walk_warnings(const walk& d, const std::string& name,
                                       const switch_values& v);

}  // namespace duowalk
