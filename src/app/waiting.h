// How the threads of the walk's team wait for one another.
#pragma once

namespace duowalk {

// Threads that wait for the rest of their team sleep instead of spinning,
// so that a run on a busy machine leaves the processors to the work that
// holds them (a spinning team took 17 times as long on one). The thread
// library reads how its threads wait once, as the program loads, from
// OMP_WAIT_POLICY and GOMP_SPINCOUNT: where the user set neither, the
// program starts itself again (the same process, the same arguments) with
// OMP_WAIT_POLICY=PASSIVE. Returns where that cannot be done, or is not
// needed.
void wait_passively(char** argv);

}  // namespace duowalk
