// The checks of a walk's records, one routine per record (or per entry of a
// list record), each throwing input_error that names the record, its
// meaning and the fault: "<name>: record <r> (<meaning>): <fault>". The
// parameter-file reader calls them as it reads each record; a walk built in
// code goes through check_walk, which calls them in the same record order,
// so both give the same first fault with the same message.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/description.h"

namespace duowalk {

// Record 1: the half-width.
void check_half_width(const std::string& name, int N);
// Record 2: the step count (the instants 0 .. steps must be countable),
// `given` the value as the record gives it.
void check_steps(const std::string& name, int steps, double given);
// Entry k (from 0) of position list r: a walker position in -N..N.
void check_position(const std::string& name, int r, int k, int position, int N);
// Record 6, entry k: a coin index 0..3.
void check_point_coin(const std::string& name, int k, int coin);
// Record 6 once all are read: no two points on one node and coin.
void check_distinct_points(const std::string& name, const std::vector<point>& points);
// Record 8 once all are read: amplitudes that can be normalised.
void check_amplitudes(const std::string& name, const std::vector<point>& points);

// The size check of a walk: of its lattice and series once record 9 is read
// (whole false), and of the whole walk once every record is (whole true).
// It throws input_error with a message that names its records; the caller
// puts the file's (or the walk's) name before it.
using size_check = std::function<void(const walk& w, bool whole)>;

// Every record of a walk built in code, in file order, as its parameter file
// would be checked, named `name` in the messages; with the size check (none
// if empty) where the reader makes it. A value that a file could not hold (a
// number that is not finite) is refused as the reader refuses its text.
// walk::initial_state, which no record holds, when given: 4 (2N + 1)^2
// finite amplitudes, not all zero. The last check of check_walk.
void check_initial_state(const std::string& name, const walk& w);
void check_walk(const walk& w, const std::string& name, const size_check& size = {});

}  // namespace duowalk
