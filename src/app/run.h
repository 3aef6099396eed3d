// The whole run: options, reading, walk, result files, display.
#pragma once

namespace duowalk {

// Runs duowalk with the given command line; returns the exit status.
int run_main(int argc, char** argv);

}  // namespace duowalk
