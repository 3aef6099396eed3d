// The process group of an MPI job (built only with MPI). Realisation r runs
// on rank r mod K of K; rank 0 gathers them, in realisation order.
#pragma once

#include <memory>

#include "app/processes.h"

namespace duowalk {

// When a launcher (mpirun, mpiexec) started this program: initialises MPI and
// returns the job's group. Else nothing, and MPI is never started: a program
// run alone stays exactly as it is without MPI.
std::unique_ptr<process_group> join_mpi_job(int& argc, char**& argv);
// Finalises MPI, after the group is gone.
void leave_mpi_job();

}  // namespace duowalk
