#include "base/allocator.h"
#include "app/processes.h"
#include "app/run.h"
#include "app/waiting.h"

int main(int argc, char** argv) {
  duowalk::wait_passively(argv);
  duowalk::keep_freed_memory();
  const duowalk::process_session session(argc, argv);  // MPI, when mpirun started the program
  return duowalk::run_main(argc, argv);
}
