// The memory check: which limit a walk's need meets, how a refusal names it,
// what the limits read from the system are, and how the need follows the walk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/input_error.h"
#include "base/memory_limits.h"
#include "support/param_file.h"
#include "io/parser.h"
#include "walk/creation.h"

namespace duowalk {
namespace {

// Feeds hand-made needs and limits to the memory check, then moves outward to where those figures
// come from. limiting_bound picks the limit a need misses, check_walk_size turns that into an
// input_error, this_process_limits reads figures from a directory tree laid out like /proc and
// /sys, walk_memory estimates the need from a walk, and read_parameter_text runs the check while
// reading a file. A need has a resident part, weighed against available memory, the cgroup and the
// cap, and a mapped part, weighed against the address-space and data-size limits. A limit or cap
// of 0 means there is none.
constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

TEST(MemoryCheck, TheTightestLimitTheNeedDoesNotFitIsNamed) {
  struct bound_case {
    const char* name;
    // In the cases below the first figure is the resident need and the second the mapped need.
    memory_need need;
    memory_limits limits;
    std::uint64_t cap;
    memory_bound bound;
  };
  memory_limits none;
  memory_limits all;
  // The four rooms, 1000, 1900, 2000 and 1500 MiB, all differ, so the bound returned shows which
  // room was compared.
  all.available = 1000 * MiB;
  all.address_space = 2000 * MiB;
  all.address_space_used = 100 * MiB;  // 1900 MiB of room
  all.data = 3000 * MiB;
  all.data_used = 1000 * MiB;  // 2000 MiB of room
  all.cgroup = 4000 * MiB;
  all.cgroup_used = 2500 * MiB;  // 1500 MiB of room
  // Edits a copy, so a change made for one case does not reach the next. Setting a limit to 0
  // removes it: the data-size case needs 2001 MiB mapped, which also misses the 1900 MiB of
  // address space, and that smaller room would be named if it stayed.
  const auto with = [&all](auto edit) {
    memory_limits l = all;
    edit(l);
    return l;
  };
  const bound_case cases[] = {
      {"no limit at all", {1ull << 60, 1ull << 60}, none, 0, memory_bound::none},
      {"fits every limit", {900 * MiB, 1800 * MiB}, all, 0, memory_bound::none},
      {"fits a room to the byte", {1000 * MiB, 1900 * MiB}, all, 1000 * MiB, memory_bound::none},
      {"available memory", {1001 * MiB, 1000 * MiB}, all, 0, memory_bound::available},
      {"the cap below it", {1001 * MiB, 1000 * MiB}, all, 500 * MiB, memory_bound::cap},
      {"the cap alone", {600 * MiB, 600 * MiB}, none, 500 * MiB, memory_bound::cap},
      // the address space and data size limits meet the mapped need, less what is in use
      {"address space", {900 * MiB, 1901 * MiB}, all, 0, memory_bound::address_space},
      {"data size",
       {900 * MiB, 2001 * MiB},
       with([](memory_limits& l) { l.address_space = 0; }),
       0,
       memory_bound::data},
      {"cgroup room, its use subtracted",
       {1200 * MiB, 1200 * MiB},
       with([](memory_limits& l) { l.available = 0; }),
       0,
       memory_bound::none},
      {"cgroup",
       {1600 * MiB, 1600 * MiB},
       with([](memory_limits& l) { l.available = 0; }),
       0,
       memory_bound::cgroup},
      {"cgroup without a known use",
       {3500 * MiB, 0},
       with([](memory_limits& l) {
         l.available = 0;
         // With no use known, the whole cgroup limit counts as room: 3500 MiB fits in 4000 MiB,
         // whereas the 2500 MiB in use would have left just 1500 MiB.
         l.cgroup_used = 0;
       }),
       0,
       memory_bound::none},
      // a smaller limit the need fits does not hide a larger one it does not
      {"larger failing limit named", {1100 * MiB, 500 * MiB}, all, 0, memory_bound::available},
      // of several limits missed, the one with the least room
      {"least room of those missed", {5000 * MiB, 5000 * MiB}, all, 0, memory_bound::available},
      {"least room, address space",
       {100 * MiB, 5000 * MiB},
       with([](memory_limits& l) { l.address_space_used = 1950 * MiB; }),
       0,
       memory_bound::address_space},
      {"used beyond the limit leaves no room",
       {1, 1},
       with([](memory_limits& l) { l.data_used = 4000 * MiB; }),
       0,
       memory_bound::data},
  };
  // In the last case the use, 4000 MiB, exceeds the limit, 3000 MiB. The figures are unsigned, so
  // a bare subtraction would wrap to a huge room; the expected result holds if the room is taken
  // as 0, which even a need of one byte misses.
  for (const bound_case& c : cases)
    EXPECT_EQ(limiting_bound(c.need, c.limits, c.cap), c.bound) << c.name;
}

TEST(MemoryCheck, RefusalGivesTheNeedAndWhatLimitsIt) {
  memory_limits l;
  // The amounts are chosen to show the rounding to one decimal: 12588 MiB is 12.29 GiB and prints
  // as 12.3 GiB, and the 400000 KiB below is 390.625 MiB and prints as 390.6 MiB.
  l.available = 12 * 1024 * MiB + 300 * MiB;
  l.address_space = 400000ull * 1024;
  l.address_space_used = 21 * MiB;
  l.data = 300 * MiB;
  l.data_used = 20 * MiB + MiB / 2;
  l.cgroup = 2 * 1024 * MiB;
  l.cgroup_used = 1536 * MiB;
  struct refusal_case {
    memory_need need;
    memory_limits limits;
    std::uint64_t cap;
    const char* tail;  // after "... needs "
  };
  // Has a limit but no use, so the message must end after the limit, without the "of which" part.
  memory_limits cgroup_only;
  cgroup_only.cgroup = 2 * 1024 * MiB;
  const std::vector<refusal_case> cases = {
      {{20 * 1024 * MiB, 20 * 1024 * MiB},
       [&] {
         memory_limits m = l;
         m.address_space = m.data = m.cgroup = 0;
         return m;
       }(),
       0,
       "20.0 GiB of memory, this machine has 12.3 GiB available"},
      {{10 * MiB, 380 * MiB},
       [&] {
         auto m = l;
         // The data-size room is 300 - 20.5 = 279.5 MiB, less than the address-space room of about
         // 369.6 MiB. A mapped need of 380 MiB misses both, so the data limit has to go for the
         // address space to be named.
         m.data = 0;
         return m;
       }(),
       0,
       "380.0 MiB of memory, the process's address-space limit (ulimit -v) is 390.6 MiB, of "
       "which 21.0 MiB is in use"},
      {{10 * MiB, 290 * MiB},
       l,
       0,
       "290.0 MiB of memory, the process's data-size limit (ulimit -d) is 300.0 MiB, of which "
       "20.5 MiB is in use"},
      {{600 * MiB, 10 * MiB},
       [&] {
         auto m = l;
         m.available = 0;
         return m;
       }(),
       0,
       "600.0 MiB of memory, the cgroup memory limit is 2.0 GiB, of which 1.5 GiB is in use"},
      {{3 * 1024 * MiB, 10 * MiB},
       cgroup_only,
       0,
       "3.0 GiB of memory, the cgroup memory limit is 2.0 GiB"},
      {{2 * MiB, 2 * MiB},
       memory_limits{},
       MiB,
       "2.0 MiB of memory, the allowed maximum is 1.0 MiB"},
  };
  for (const refusal_case& c : cases) {
    std::string message;
    try {
      // The second argument counts instants, the starting one included, so 4 appears as "3 steps"
      // in the message. If nothing is thrown, message stays empty and the comparison below fails.
      check_walk_size(40, 4, c.need, c.cap, c.limits);
    } catch (const input_error& e) {
      message = e.what();
    }
    EXPECT_EQ(message, std::string("records 1 and 2 (lattice half-width, number of steps): N = 40 "
                                   "with 3 steps needs ") +
                           c.tail);
  }
  // Within the limits: no refusal; beyond int indexing: refused before any size.
  EXPECT_NO_THROW(check_walk_size(40, 4, memory_need{MiB, MiB}, 0, l));
  try {
    // 2N + 1 is 46341 here, and its square, 2147488281 nodes, is just above the largest 32-bit
    // int, 2147483647. The need and the limits are empty, so the refusal can come from the lattice
    // size alone.
    check_walk_size(23170, 4, memory_need{}, 0, memory_limits{});
    ADD_FAILURE() << "N = 23170 passed";
  } catch (const input_error& e) {
    EXPECT_NE(std::string(e.what()).find("record 1 (lattice half-width): N = 23170"),
              std::string::npos);
  }
}

// Writes text at root + path, making its folders.
void lay(const std::string& root, const std::string& path, const std::string& text) {
  // Starts at 1 to skip the leading slash, then makes each parent in turn: "/proc/self/status"
  // gives root/proc and root/proc/self. The result of mkdir is ignored because files of one case
  // share folders that may already exist. The root itself must exist.
  for (std::size_t k = 1; k < path.size(); ++k)
    if (path[k] == '/') mkdir((root + path.substr(0, k)).c_str(), 0700);
  testing::write_file(root + path, text);
}

TEST(MemoryCheck, LimitsAreReadFromTheSystemFiles) {
  struct tree_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    // Expected values in bytes, where 0 stands for a figure that was not found or a limit that is
    // not set.
    std::uint64_t available, cgroup, cgroup_used, address_space_used, data_used;
  };
  // MemAvailable is the line that counts; the total and free figures differ from it, so reading
  // the wrong line shows up. The kB figures are multiplied by 1024.
  const std::string meminfo =
      "MemTotal:       24680656 kB\nMemFree:  100 kB\n"
      "MemAvailable:   12582912 kB\nBuffers: 1 kB\n";
  // VmSize gives the address space in use and VmData the data in use. VmPeak is larger than VmSize
  // and must not be taken for it.
  const std::string status =
      "Name:\tduowalk\nVmPeak:\t  30000 kB\nVmSize:\t   20480 kB\n"
      "VmData:\t    5120 kB\n";
  // In the ancestor case the job's own group has nearly 8 GiB left, but its parent has 4 - 3 = 1
  // GiB, so the parent's limit and use are reported together. In the v1 cases the path comes from
  // the line of the memory controller, and the huge number that v1 shows for an unset limit must
  // read as 0.
  const tree_case cases[] = {
      {"no files", {}, 0, 0, 0, 0, 0},
      {"meminfo and status",
       {{"/proc/meminfo", meminfo}, {"/proc/self/status", status}},
       12582912ull * 1024,
       0,
       0,
       20480ull * 1024,
       5120ull * 1024},
      {"cgroup v2 without a limit",
       {{"/proc/self/cgroup", "0::/user/job\n"},
        {"/sys/fs/cgroup/user/job/memory.max", "max\n"},
        {"/sys/fs/cgroup/user/job/memory.current", "1000\n"}},
       0,
       0,
       0,
       0,
       0},
      {"cgroup v2 limit with its use",
       {{"/proc/self/cgroup", "0::/user/job\n"},
        {"/sys/fs/cgroup/user/job/memory.max", "8589934592\n"},
        {"/sys/fs/cgroup/user/job/memory.current", "1073741824\n"}},
       0,
       8589934592ull,
       1073741824ull,
       0,
       0},
      // an ancestor with less room left limits the process
      {"cgroup v2 ancestor tighter",
       {{"/proc/self/cgroup", "0::/user/job\n"},
        {"/sys/fs/cgroup/user/job/memory.max", "8589934592\n"},
        {"/sys/fs/cgroup/user/job/memory.current", "1000\n"},
        {"/sys/fs/cgroup/user/memory.max", "4294967296\n"},
        {"/sys/fs/cgroup/user/memory.current", "3221225472\n"}},
       0,
       4294967296ull,
       3221225472ull,
       0,
       0},
      {"cgroup v1 memory controller",
       {{"/proc/self/cgroup", "5:cpu,cpuacct:/\n4:memory:/box\n0::/\n"},
        {"/sys/fs/cgroup/memory/box/memory.limit_in_bytes", "2147483648\n"},
        {"/sys/fs/cgroup/memory/box/memory.usage_in_bytes", "1048576\n"}},
       0,
       2147483648ull,
       1048576ull,
       0,
       0},
      {"cgroup v1 without a limit",
       {{"/proc/self/cgroup", "4:memory:/box\n"},
        {"/sys/fs/cgroup/memory/box/memory.limit_in_bytes", "9223372036854771712\n"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
       0,
       0,
       0,
       0,
       0},
  };
  for (const tree_case& c : cases) {
    // A new root per case keeps files laid for one case from being found by the next.
    const std::string root = testing::make_temp_dir();
    for (const auto& [path, text] : c.files) lay(root, path, text);
    const memory_limits l = this_process_limits(root);
    EXPECT_EQ(l.available, c.available) << c.name;
    EXPECT_EQ(l.cgroup, c.cgroup) << c.name;
    EXPECT_EQ(l.cgroup_used, c.cgroup_used) << c.name;
    EXPECT_EQ(l.address_space_used, c.address_space_used) << c.name;
    EXPECT_EQ(l.data_used, c.data_used) << c.name;
  }
  // This machine's own files give what is available.
  EXPECT_GT(this_process_limits().available, 0u);
  EXPECT_GT(this_process_limits().address_space_used, 0u);
}

walk every_observable(int N, int steps) {
  walk d;
  d.N = N;
  d.steps = steps;
  // Two starting components at the origin, with amplitudes 1 and i.
  d.points = {{0, 0, 1, 1.0, 0.0}, {0, 0, 2, 0.0, 1.0}};
  d.targets = {{1, -1}};
  d.hitting = hitting_mode::first_passage_with_hitting_times;
  d.S_x = d.S_y = d.Iv_xy = d.discord = d.E_f = 1;
  return d;
}

// Compares estimates with one another and with multiples of one matrix size, not with exact byte
// counts, so the estimate may be refined as long as these relations hold.
TEST(MemoryCheck, NeedGrowsWithWhatTheWalkAsksFor) {
  const int N = 150, steps = 300;
  const walk all = every_observable(N, steps);
  walk plain = all;
  // Switches off the five observables but keeps the targets and the hitting mode, so the gap
  // between one and base is due to those observables.
  plain.S_x = plain.S_y = plain.Iv_xy = plain.discord = plain.E_f = 0;
  walk links = all;
  links.walker1.link_rate = 0.1;
  const memory_need lattice = walk_memory(N, steps + 1);
  const memory_need base = walk_memory(N, steps + 1, &plain);
  const memory_need one = walk_memory(N, steps + 1, &all, spectra_mode::qr, 1);
  const memory_need four = walk_memory(N, steps + 1, &all, spectra_mode::qr, 4);
  const memory_need broken = walk_memory(N, steps + 1, &links, spectra_mode::qr, 1);
  // The two states hold four components per node at 16 bytes each, which makes the 8 matrices
  // expected below. 301 is 2N + 1.
  const std::uint64_t U = 301ull * 301 * 16;  // one n1 x n1 complex matrix
  for (const memory_need& m : {lattice, base, one, four, broken}) EXPECT_LE(m.resident, m.mapped);
  // the states alone are 8 such matrices
  EXPECT_GE(lattice.resident, 8 * U);
  EXPECT_GE(base.resident, lattice.resident);
  EXPECT_GT(one.resident, base.resident + 3 * U);  // the instant held and the work matrices
  EXPECT_GT(four.resident, one.resident + 3 * U);  // each thread keeps its own, and more are held
  // A shift table has 8 ints per node, 32 bytes with 4-byte ints, so a single written table
  // already takes 2 U.
  EXPECT_GT(broken.resident, one.resident + U);    // the shift tables are written
  EXPECT_EQ(broken.mapped, one.mapped);            // and were mapped anyway
  // A short walk from one site reaches few positions: its solvers work on less.
  const walk short_walk = every_observable(N, 5);
  // In 5 steps a walker that starts at 0 stays within -5 to 5, at most 11 of the 301 positions.
  EXPECT_LT(walk_memory(N, 6, &short_walk, spectra_mode::qr, 4).resident, four.resident - 4 * U);
  // Each series is kept per instant.
  EXPECT_GT(walk_memory(N, 1000001).resident, lattice.resident + 20 * 8 * 1000000);
}

TEST(MemoryCheck, ReaderRefusesAWalkBeyondTheCapNamingTheFile) {
  testing::walk_params p;
  p.N = 40;
  const std::string text = testing::to_text(p);
  struct cap_case {
    std::uint64_t cap;
    bool refused;
  };
  // N = 40 with every observable needs some MiB: under 1 MiB is refused, 256 MiB not.
  for (const cap_case c : {cap_case{MiB, true}, cap_case{256 * MiB, false}}) {
    // Declared inside the loop so that it starts empty for both caps; still empty after the read
    // means the text was accepted.
    std::string message;
    try {
      read_parameter_text(text, "f.txt", reader_settings{nullptr, nullptr, walk_size_check(c.cap)});
    } catch (const input_error& e) {
      message = e.what();
    }
    // rfind with position 0 matches at the very start or not at all, so this tests the prefix,
    // file name included, and leaves out the size, which depends on the estimate.
    if (c.refused)
      EXPECT_EQ(message.rfind("f.txt: records 1 and 2 (lattice half-width, number of steps): N = "
                              "40 with 3 steps needs ",
                              0),
                0u)
          << message;
    else
      EXPECT_EQ(message, "");
  }
}

}  // namespace
}  // namespace duowalk
