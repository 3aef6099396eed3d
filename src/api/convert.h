// The library's public walk and the walk description the simulation runs,
// one into the other, field by field.
#pragma once

#include "duowalk/duowalk.h"
#include "model/description.h"

namespace duowalk {

walk_description description_of(const walk& w);
walk walk_of(const walk_description& d);

}  // namespace duowalk
