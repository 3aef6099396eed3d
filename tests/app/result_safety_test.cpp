// The program's result files when a run cannot write them: out of disk room
// or over the file size limit, and with links, FIFOs and folders where its
// files go. Output/ must hold one run's files whole: the earlier run's or the
// new one's, never some of each.
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/param_file.h"
#include "support/program.h"
#include "support/result_folders.h"

namespace duowalk {
namespace {

namespace fs = std::filesystem;
using namespace duowalk::testing;

// A file system of 4 MB, mounted for the test (it needs the right to mount;
// skipped without).
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& at, bool wanted) : at_(at) {
    fs::create_directories(at);
    mounted_ =
        wanted && mount("duowalk-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

// Bytes free in the file system of path.
long long free_bytes(const std::string& path) {
  struct statvfs s {};
  if (statvfs(path.c_str(), &s) != 0) return -1;
  return static_cast<long long>(s.f_bavail) * static_cast<long long>(s.f_frsize);
}

// Out of room, by a full disk or by the file size limit: the run fails with
// status 1 and a message naming the file and the reason, the earlier files
// are as they were and no temporary is left; with room again it succeeds.
struct no_room {
  const char* name;
  bool full_disk;  // else the file size limit
  const char* reason;
};

void check_no_room(const no_room& c) {
  const walk_params earlier = wide_walk(20), later = wide_walk(60);
  const file_set new_run = clean_run(later, "2");
  {
    const std::string root = make_temp_dir();
    const std::string dir = root + "/run";
    SmallFileSystem small(dir, c.full_disk);
    if (c.full_disk && !small.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fs::create_directories(dir);
    write_file(dir + "/parse_file.txt", to_text(earlier));
    child_options o;
    o.args = {"--seed", "1"};
    ASSERT_EQ(wait_child(start_child(dir, o)).status, 0) << c.name;
    const file_set old_run = read_results(dir + "/Output");
    write_file(dir + "/parse_file.txt", to_text(later));
    const std::string filler = dir + "/filler";
    if (c.full_disk) {
      // leave room for a fifth of the new files
      const long long room = free_bytes(dir) - 200 * 1024;
      ASSERT_GT(room, 0);
      write_file(filler, std::string(static_cast<std::size_t>(room), 'f'));
    } else {
      o.file_size_limit = 100 * 1024;
    }
    o.args = {"--seed", "2"};
    o.err = root + "/stderr.txt";
    const child_end e = wait_child(start_child(dir, o));
    const std::string err = read_file(o.err);
    EXPECT_TRUE(e.exited) << c.name << ": ended by signal " << e.signal;
    EXPECT_EQ(e.status, 1) << c.name << ": " << err;
    EXPECT_NE(err.find("duowalk: error: could not write Output/Average_Probability_Distribution: " +
                       std::string(c.reason)),
              std::string::npos)
        << c.name << ": " << err;
    EXPECT_TRUE(read_results(dir + "/Output") == old_run) << c.name;
    EXPECT_TRUE(temporaries_in(dir + "/Output").empty()) << c.name;

    // with room again the same run puts its files in place
    std::remove(filler.c_str());
    o.file_size_limit = RLIM_INFINITY;
    const child_end again = wait_child(start_child(dir, o));
    EXPECT_TRUE(again.exited && again.status == 0) << c.name << ": " << read_file(o.err);
    EXPECT_TRUE(read_results(dir + "/Output") == new_run) << c.name;
  }
}

TEST(ResultSafety, AFullDiskLeavesTheEarlierFilesWhole) {
  check_no_room({"a full disk", true, "No space left on device"});
}

TEST(ResultSafety, TheFileSizeLimitLeavesTheEarlierFilesWhole) {
  check_no_room({"the file size limit", false, "File too large"});
}

// What a run finds where a result file goes: a symbolic link (whose target
// must stay as it is), a dangling one, a FIFO (which must not hold the run
// up: the run is timed out after two minutes) and a plain file. Each is
// replaced by the new regular file.
TEST(ResultSafety, LinksAndFifosWhereResultFilesGoAreReplacedNotFollowed) {
  const walk_params p = wide_walk(4);
  const file_set clean = clean_run(p, "3");
  const std::string root = make_temp_dir();
  const std::string dir = root + "/run";
  fs::create_directories(dir + "/Output");
  write_file(dir + "/parse_file.txt", to_text(p));
  write_file(root + "/precious", "not a result file\n");
  fs::create_symlink(root + "/precious", dir + "/Output/Probability_Distribution");
  fs::create_symlink(root + "/nowhere", dir + "/Output/mean_x");
  ASSERT_EQ(mkfifo((dir + "/Output/Average_Probability_Distribution").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir + "/Output/E_f").c_str(), 0644), 0);
  write_file(dir + "/Output/H_x", std::string(100000, 'x'));

  child_options o;
  o.command = {"timeout", "-s", "KILL", "120"};
  o.args = {"--seed", "3"};
  o.err = root + "/stderr.txt";
  const child_end e = wait_child(start_child(dir, o));
  ASSERT_TRUE(e.exited) << "ended by signal " << e.signal;
  ASSERT_EQ(e.status, 0) << read_file(o.err);
  EXPECT_EQ(read_file(root + "/precious"), "not a result file\n");
  EXPECT_FALSE(fs::exists(root + "/nowhere"));
  for (const char* n :
       {"Probability_Distribution", "mean_x", "Average_Probability_Distribution", "E_f", "H_x"})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/Output/" + n))) << n;
  EXPECT_TRUE(read_results(dir + "/Output") == clean);
  EXPECT_TRUE(temporaries_in(dir + "/Output").empty());
}

// A folder where a result file goes cannot be replaced: the run fails before
// it renames anything, so every other file stays the earlier run's.
TEST(ResultSafety, AFolderWhereAResultFileGoesFailsTheRunBeforeAnyFileIsReplaced) {
  const walk_params p = wide_walk(5);
  const std::string root = make_temp_dir();
  const std::string dir = root + "/run";
  fs::create_directories(dir);
  write_file(dir + "/parse_file.txt", to_text(p));
  child_options o;
  o.args = {"--seed", "1"};
  ASSERT_EQ(wait_child(start_child(dir, o)).status, 0);
  ASSERT_TRUE(fs::remove(dir + "/Output/xy_cov"));
  fs::create_directories(dir + "/Output/xy_cov");
  file_set before = read_results(dir + "/Output");
  o.args = {"--seed", "2"};
  o.err = root + "/stderr.txt";
  const child_end e = wait_child(start_child(dir, o));
  const std::string err = read_file(o.err);
  EXPECT_EQ(e.status, 1) << err;
  EXPECT_NE(err.find("duowalk: error: could not write Output/xy_cov: Is a directory"),
            std::string::npos)
      << err;
  EXPECT_TRUE(read_results(dir + "/Output") == before);
  EXPECT_TRUE(temporaries_in(dir + "/Output").empty());
}

// A run killed while it renamed its files into place leaves the folder
// mixed, with the list of the names it was putting there: the next start of
// the program finishes those renames before anything else, even one whose
// parameter file is refused (status 2), in the output folder and in the
// result folders below it.
TEST(ResultSafety, TheNextStartFinishesTheRenamesOfARunKilledAmongThem) {
  const std::string dir = make_temp_dir();
  const std::string suffix = ".duowalk-tmp-" + host_name() + "-" + std::to_string(gone_pid());
  for (const std::string sub : {"Output", "Output/realisation-0"}) {
    fs::create_directories(dir + "/" + sub);
    write_file(dir + "/" + sub + "/mean_x", "new x");  // renamed before the kill
    write_file(dir + "/" + sub + "/mean_y", "old y");  // not yet
    write_file(dir + "/" + sub + "/.mean_y" + suffix, "new y");
    write_file(dir + "/" + sub + "/.duowalk-commit" + suffix, "mean_x\nmean_y\n");
  }
  write_file(dir + "/parse_file.txt", "half_width_N 2\n");  // refused: records missing
  const run_result r = run_in(dir, "--seed 1 --quiet");
  EXPECT_EQ(r.status, 2) << r.err;
  for (const std::string sub : {"Output", "Output/realisation-0"}) {
    EXPECT_EQ(read_file(dir + "/" + sub + "/mean_y"), "new y") << sub;
    EXPECT_TRUE(temporaries_in(dir + "/" + sub).empty()) << sub;
    EXPECT_FALSE(fs::exists(dir + "/" + sub + "/.duowalk-commit" + suffix)) << sub;
  }
}

}  // namespace
}  // namespace duowalk
