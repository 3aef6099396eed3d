// The program refuses a parameter file that is not a regular file, at once
// and without blocking on it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "support/param_file.h"
#include "support/program.h"

namespace duowalk {
namespace {

using namespace duowalk::testing;

// The binary in dir under `timeout`, so that a run that blocks on its input
// ends (status 124) instead of holding up the suite.
run_result run_with_timeout(const std::string& dir, const std::string& args) {
  return run_command(dir, "timeout 10 '" DUOWALK_BINARY "' " + args);
}

TEST(UnreadInput, ParameterFileThatIsNotARegularFileIsRefusedAtOnce) {
  struct kind_case {
    const char* name;
    std::function<bool(const std::string& path)> make;  // makes parse_file.txt at path
    const char* reason;
  };
  const kind_case cases[] = {
      // A FIFO with no writer: opening it for reading would wait for one.
      {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; },
       "(it is a FIFO, not a regular file)"},
      {"/dev/null", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; },
       "(it is a character device, not a regular file)"},
      {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; },
       "(it is a folder, not a regular file)"},
  };
  for (const kind_case& c : cases) {
    const std::string dir = make_temp_dir();
    ASSERT_TRUE(c.make(dir + "/parse_file.txt")) << c.name;
    const run_result r = run_with_timeout(dir, "--seed 1");
    EXPECT_EQ(r.status, 2) << c.name << " (124: it blocked)\n" << r.err;
    EXPECT_NE(r.err.find("duowalk: parse_file.txt: cannot read the parameter file " +
                         std::string(c.reason) + "\n"),
              std::string::npos)
        << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_FALSE(exists(dir + "/Output")) << c.name;
  }
}

TEST(UnreadInput, RegularFileBehindALinkIsRead) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/walk.txt", to_text(walk_params{}));
  ASSERT_EQ(symlink((dir + "/walk.txt").c_str(), (dir + "/parse_file.txt").c_str()), 0);
  const run_result r = run_with_timeout(dir, "--seed 1");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(dir + "/Output/mean_x"));
}

}  // namespace
}  // namespace duowalk
