// Starts the duowalk binary as a child process in a folder, with its own
// environment and file size limit, so that a test can signal it, wait for it
// and read what it printed.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace duowalk::testing {

struct child_options {
  std::vector<std::string> args;                         // after the program's name
  std::vector<std::string> unset;                        // environment names removed
  std::vector<std::pair<std::string, std::string>> set;  // and set
  rlim_t file_size_limit = RLIM_INFINITY;                // RLIMIT_FSIZE, in bytes
  std::string out, err;              // files for standard output and error (default /dev/null)
  std::vector<std::string> command;  // run instead of the binary alone, e.g. {"timeout", "60"}
};

// Starts DUOWALK_BINARY in dir; SIGINT, SIGTERM and SIGXFSZ start with their
// default action and no signal is blocked, whatever the test process has.
pid_t start_child(const std::string& dir, const child_options& o);

struct child_end {
  bool exited = false;
  int status = -1;  // the exit status, when exited
  int signal = 0;   // the signal that ended it, when not exited
};
child_end wait_child(pid_t pid);

// This machine's host name, as the writer's temporaries name it.
std::string host_name();
// A process number that no process has: a child that has ended and been
// waited for.
pid_t gone_pid();

}  // namespace duowalk::testing
