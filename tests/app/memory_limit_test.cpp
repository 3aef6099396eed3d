// The program under an address-space limit (ulimit -v): a walk that cannot
// fit is refused with the figures before anything is run, one that fits runs
// as without the limit, and an allocation that fails all the same ends the
// program with a message and status 1, not an abort.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/param_file.h"
#include "support/program.h"

namespace duowalk {
namespace {

using namespace duowalk::testing;

// The binary in dir with its address space limited to `kib` KiB.
run_result run_limited(const std::string& dir, long kib, const std::string& args) {
  return run_command(dir, "bash -c 'ulimit -v " + std::to_string(kib) +
                              "; exec \"" DUOWALK_BINARY "\" " + args + "'");
}

// Whether text holds a figure in MiB or GiB right after `before`.
bool figure_after(const std::string& text, const std::string& before) {
  const std::size_t at = text.find(before);
  if (at == std::string::npos) return false;
  const std::string rest = text.substr(at + before.size());
  const std::size_t unit = rest.find_first_of(" ");
  return unit != std::string::npos && unit > 0 && rest.find_first_not_of("0123456789.") == unit &&
         (rest.compare(unit, 4, " MiB") == 0 || rest.compare(unit, 4, " GiB") == 0);
}

TEST(MemoryLimit, AddressSpaceLimitRefusesWhatCannotFitAndRunsWhatCan) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a program under AddressSanitizer cannot start within an address-space limit";
#endif
  struct limit_case {
    const char* name;
    int N, steps;
    const char* args;
    int status;
    const char* refusal;  // start of the message after "duowalk: "; "" for none
  };
  const limit_case cases[] = {
      // 2001^2 nodes: the two states alone take 1 GiB, far beyond 390 MiB;
      // refused by the reader once records 1 and 2 are read
      {"lattice too large", 1000, 3, "--seed 1 --threads 1", 2,
       "parse_file.txt: records 1 and 2 (lattice half-width, number of steps): N = 1000 with 3 "
       "steps needs "},
      // every observable on N = 250, filled in 300 steps: fits with one
      // thread (about 100 MiB), but 15 threads each keep work matrices of
      // their own (over 500 MiB); the run's own check, which knows the
      // threads, refuses it
      {"too many threads for the spectra", 250, 300, "--seed 1 --threads 15", 2,
       "walk: records 1 and 2 (lattice half-width, number of steps): N = 250 with 300 steps "
       "needs "},
      // an ensemble whose realisations each fit, but not all of them kept
      // (--keep-each: 6 MiB of results each): refused before the first,
      // as a whole, not part way through
      {"ensemble kept whole", 300, 3, "--seed 1 --threads 1 --realisations 70 --keep-each", 2,
       "walk: records 1 and 2 (lattice half-width, number of steps): N = 300 with 3 steps "
       "needs "},
      {"ensemble that fits", 300, 3, "--seed 1 --threads 1 --realisations 5 --keep-each", 0, ""},
      {"small walk", 3, 4, "--seed 1 --threads 2", 0, ""},
  };
  for (const limit_case& c : cases) {
    walk_params p;
    p.N = c.N;
    p.steps = c.steps;
    p.discord = 1;
    const std::string dir = make_temp_dir();
    write_file(dir + "/parse_file.txt", to_text(p));
    const run_result r = run_limited(dir, 400000, c.args);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    if (*c.refusal == '\0') {
      EXPECT_TRUE(exists(dir + "/Output/mean_x")) << c.name;
      continue;
    }
    const std::string head = std::string("duowalk: ") + c.refusal;
    const std::size_t at = r.err.find(head);
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << r.err;
    const std::string message = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_TRUE(figure_after(message, "steps needs ")) << message;
    EXPECT_NE(message.find(" of memory, the process's address-space limit (ulimit -v) is 390.6 "
                           "MiB, of which "),
              std::string::npos)
        << message;
    EXPECT_TRUE(figure_after(message, ", of which ")) << message;
    EXPECT_EQ(message.substr(message.size() - 10), " is in use") << message;
    EXPECT_EQ(r.out.find("step = 0"), std::string::npos) << c.name << ": it ran";
    // The need named is the whole run's, beyond the limit (an ensemble
    // refused part way named one realisation's, within it).
    const std::size_t figure = message.find("steps needs ") + 12;
    const double mib = std::stod(message.substr(figure)) *
                       (message.compare(message.find(' ', figure), 4, " GiB") == 0 ? 1024 : 1);
    EXPECT_GT(mib, 390.6) << message;
    EXPECT_FALSE(exists(dir + "/Output/mean_x")) << c.name;
  }
}

TEST(MemoryLimit, AllocationThatFailsEndsWithAMessageAndStatus1) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a program under AddressSanitizer cannot start within an address-space limit";
#endif
  // A parameter file of 60 MiB (a record line of blanks) read under a 60 MB
  // address space: the reader's copy of the text cannot grow to hold it.
  const std::string dir = make_temp_dir();
  write_file(dir + "/parse_file.txt", "M 2\n" + std::string(std::size_t{60} << 20, ' ') + "\n");
  const run_result r = run_limited(dir, 60000, "--seed 1");
  std::remove((dir + "/parse_file.txt").c_str());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("duowalk: error: out of memory while reading the parameter file; nothing "
                       "was run\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(dir + "/Output"));
}

}  // namespace
}  // namespace duowalk
