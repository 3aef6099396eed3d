// The program as a test runs it: a shell command in a folder, standard input
// from /dev/null, its status and both output streams.
#pragma once

#include <string>

namespace duowalk::testing {

struct run_result {
  int status;  // the exit status; -1 when it ended by a signal
  std::string out, err;
};

// Runs `command` (a shell command line) in dir and collects what it printed.
run_result run_command(const std::string& dir, const std::string& command);
// The program with `args` (shell words) in dir.
run_result run_in(const std::string& dir, const std::string& args);

bool exists(const std::string& path);

}  // namespace duowalk::testing
