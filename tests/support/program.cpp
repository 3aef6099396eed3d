/*
 * Runs shell command lines through std::system and gathers status and output by way of two files
 * in the folder where the command runs.
 */
#include "support/program.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "support/param_file.h"

namespace duowalk::testing {

run_result run_command(const std::string& dir, const std::string& command) {
  const std::string cmd = "cd '" + dir + "' && " + command + " >stdout.txt 2>stderr.txt </dev/null";
  const int raw = std::system(cmd.c_str());
  run_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir + "/stdout.txt"),
               read_file(dir + "/stderr.txt")};
  // Both files have been read by now; removing them keeps them out of a later listing of dir.
  std::remove((dir + "/stdout.txt").c_str());
  std::remove((dir + "/stderr.txt").c_str());
  return r;
}

run_result run_in(const std::string& dir, const std::string& args) {
  return run_command(dir, "'" DUOWALK_BINARY "' " + args);
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace duowalk::testing
