/*
 * Sets the memory policy before run_main allocates anything, then returns its result as exit
 * status.
 */
#include "run/allocator.h"
#include "run/run.h"

int main(int argc, char** argv) {
  duowalk::keep_freed_memory();
  return duowalk::run_main(argc, argv);
}
