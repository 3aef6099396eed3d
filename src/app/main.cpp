#include "base/allocator.h"
#include "app/run.h"

int main(int argc, char** argv) {
  duowalk::keep_freed_memory();
  return duowalk::run_main(argc, argv);
}
