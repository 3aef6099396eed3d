#include "run/run.h"

int main(int argc, char** argv) { return duowalk::run_main(argc, argv); }
