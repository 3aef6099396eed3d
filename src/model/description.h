// What a walk is: the public `walk` (model/walk.h), which a parameter file
// is read into (io/parser.h) or code builds, and which the engine reads as
// it is; once made it is only read.
#pragma once

#include "model/walk.h"
