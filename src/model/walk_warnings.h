// The warnings of a walk: values that are taken, but do something other than
// the walk seems to ask (a coin code that is no kind, a rate outside [0, 1],
// reversed or far too large angle bounds, a line mode or hitting option
// that names nothing, a switch whose series needs others that are off),
// never changing what the walk does. Only the values the walk uses are
// warned about. The parameter-file reader gives these for the walk it read,
// with those of the file's text; the library's check gives them for a walk
// built in code.
#pragma once

#include <string>
#include <vector>

#include "model/description.h"

namespace duowalk {

// One warning: the record it names and its message,
// "<name>: record <r> (<meaning>): <text>" (model/records.h).
struct walk_warning {
  int record = 0;
  std::string message;
};

// The switches of records 56 to 59 as the file gives them (only 1 is on);
// for a walk built in code, its own as 0 or 1.
struct switch_codes {
  int S_x = 0, S_y = 0, Iv_xy = 0, discord = 0;
};
switch_codes switch_codes_of(const walk& w);

// Whether walker 2 walks on a line of its own (record 9 not 0).
inline bool own_line_2(const walk& w) { return w.different_line != line_mode::shared; }

// The warnings of walk w, named `name`, in record order; `given` are its
// switches as its file gives them.
std::vector<walk_warning> walk_warnings(const walk& w, const std::string& name,
                                        const switch_codes& given);

}  // namespace duowalk
