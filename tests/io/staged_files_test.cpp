// Files written under temporary names and put in place together: what is in
// place before, faults and stops part way, and the leftovers of runs gone.
#include "io/staged_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/param_file.h"

namespace duowalk {
namespace {

namespace fs = std::filesystem;
using duowalk::testing::gone_pid;
using duowalk::testing::host_name;
using duowalk::testing::make_temp_dir;
using duowalk::testing::read_file;
using duowalk::testing::write_file;

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whatever is in place under a file's name before, the file put in place is
// a regular file with the new bytes, a link's target is left as it was, and
// the file has mode 0666 less the umask.
TEST(StagedFiles, EachFileReplacesWhateverIsInItsPlace) {
  struct kase {
    const char* name;
    void (*make)(const std::string& path, const std::string& outside);
  };
  const kase cases[] = {
      {"nothing", [](const std::string&, const std::string&) {}},
      {"a longer file",
       [](const std::string& p, const std::string&) { write_file(p, std::string(5000, 'o')); }},
      {"a link to a file outside",
       [](const std::string& p, const std::string& outside) { fs::create_symlink(outside, p); }},
      {"a dangling link",
       [](const std::string& p, const std::string& outside) {
         fs::create_symlink(outside + ".none", p);
       }},
      {"a FIFO", [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0600); }},
  };
  const mode_t mask = umask(022);
  umask(mask);
  for (const kase& c : cases) {
    const std::string dir = make_temp_dir(), outside = make_temp_dir() + "/target";
    write_file(outside, "outside\n");
    c.make(dir + "/result", outside);
    {
      staged_files out(dir);
      const int k = out.create("result");
      ASSERT_GE(k, 0) << c.name;
      ASSERT_TRUE(out.write(k, "new\n", 4)) << c.name;
      ASSERT_EQ(out.commit({}), write_outcome::written) << c.name;
    }
    struct stat st {};
    ASSERT_EQ(lstat((dir + "/result").c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << c.name;
    EXPECT_EQ(read_file(dir + "/result"), "new\n") << c.name;
    EXPECT_EQ(read_file(outside), "outside\n") << c.name;
    EXPECT_FALSE(fs::exists(outside + ".none")) << c.name;
    EXPECT_EQ(entries(dir), std::vector<std::string>{"result"}) << c.name;
  }
}

// Room set aside beyond the text is cut off; text beyond the room is kept.
TEST(StagedFiles, RoomSetAsideDoesNotChangeTheBytes) {
  for (const std::size_t room :
       {std::size_t{0}, std::size_t{3}, std::size_t{10}, std::size_t{1} << 20}) {
    const std::string dir = make_temp_dir();
    staged_files out(dir);
    const int k = out.create("f");
    ASSERT_TRUE(out.reserve(k, room));
    ASSERT_TRUE(out.write(k, "0123456789", 10));
    ASSERT_EQ(out.commit({}), write_outcome::written);
    EXPECT_EQ(read_file(dir + "/f"), "0123456789") << room;
  }
}

// Text written behind the caller, on each file's writer thread, in order.
TEST(StagedFiles, TextWrittenBehindArrivesInOrder) {
  const std::string dir = make_temp_dir();
  std::vector<std::string> pieces;
  std::string expect_a, expect_b;
  for (int r = 0; r < 200; ++r)
    pieces.push_back(std::to_string(r) + std::string(r % 7 * 1000, 'x') + "\n");
  staged_files out(dir);
  const int a = out.create("a"), b = out.create("b");
  for (const std::string& p : pieces) {
    out.write_behind(a, {iovec{const_cast<char*>(p.data()), p.size()}});
    out.write_behind(b,
                     {iovec{const_cast<char*>(p.data()), p.size() / 2},
                      iovec{const_cast<char*>(p.data()) + p.size() / 2, p.size() - p.size() / 2}});
    expect_a += p;
    expect_b += p;
  }
  out.finish_behind();
  ASSERT_EQ(out.commit({}), write_outcome::written);
  EXPECT_TRUE(read_file(dir + "/a") == expect_a);
  EXPECT_TRUE(read_file(dir + "/b") == expect_b);
}

// A fault in any one file, or a stop at any point up to the renames, leaves
// every earlier file as it was and no temporary; a fault is reported with the
// file's path and the reason.
TEST(StagedFiles, AFaultOrAStopLeavesEveryEarlierFileAsItWas) {
  const char* const names[] = {"a", "b", "c"};
  struct kase {
    std::string name;
    int failing;  // the file given a fault, or -1
    int stop_at;  // the stop request that says stop (1 = the first), or 0
    bool folder;  // a folder in place of "b"
    write_outcome outcome;
    std::string said;
  };
  std::vector<kase> cases;
  for (int f = 0; f < 3; ++f)
    cases.push_back({std::string("no room in ") + names[f], f, 0, false, write_outcome::failed,
                     std::string("could not write DIR/") + names[f] + ": No space left on device"});
  // commit asks once before each file's flush and once before the renames
  for (int n = 1; n <= 4; ++n)
    cases.push_back(
        {"stop at request " + std::to_string(n), -1, n, false, write_outcome::stopped, ""});
  cases.push_back({"a folder in b's place", -1, 0, true, write_outcome::failed,
                   "could not write DIR/b: Is a directory"});
  for (const kase& c : cases) {
    const std::string dir = make_temp_dir();
    for (const char* n : names)
      if (!(c.folder && std::string(n) == "b")) write_file(dir + "/" + n, std::string("old ") + n);
    if (c.folder) fs::create_directory(dir + "/b");
    const std::vector<std::string> before = entries(dir);
    int asked = 0;
    ::testing::internal::CaptureStderr();
    {
      staged_files out(dir);
      for (int f = 0; f < 3; ++f) {
        const int k = out.create(names[f]);
        ASSERT_EQ(k, f) << c.name;
        out.write(k, "new", 3);
        if (f == c.failing) out.fail(k, ENOSPC);
      }
      EXPECT_EQ(out.commit([&] { return ++asked == c.stop_at; }), c.outcome) << c.name;
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(entries(dir), before) << c.name;
    for (const char* n : names)
      if (!(c.folder && std::string(n) == "b")) {
        EXPECT_EQ(read_file(dir + "/" + n), std::string("old ") + n) << c.name;
      }
    std::string said = c.said;
    if (!said.empty()) said.replace(said.find("DIR"), 3, dir);
    if (said.empty())
      EXPECT_EQ(err, "") << c.name;
    else
      EXPECT_NE(err.find("duowalk: error: " + said + "\n"), std::string::npos)
          << c.name << ": " << err;
  }
}

// The temporaries a run of this host left when it was killed are removed
// when the next staging starts in the folder; nothing else is.
TEST(StagedFiles, LeftoversOfRunsGoneAreRemovedAndNothingElse) {
  const std::string h = host_name();
  const pid_t gone = gone_pid();
  struct kase {
    std::string entry;
    bool folder;
    bool removed;
    bool link = false;  // a symbolic link, to nowhere
  };
  const kase cases[] = {
      {".mean_x.duowalk-tmp-" + h + "-" + std::to_string(gone), false, true},
      {".Probability_Distribution.duowalk-tmp-" + h + "-" + std::to_string(getpid()), false, true},
      {".a b.png.duowalk-tmp-" + h + "-" + std::to_string(gone), false, true},
      {".mean_x.duowalk-tmp-" + h + "-" + std::to_string(getppid()), false, false},  // alive
      {".mean_x.duowalk-tmp-" + h + "-1", false, false},                             // alive
      {".mean_x.duowalk-tmp-other" + h + "-" + std::to_string(gone), false, false},  // another host
      {".mean_x.duowalk-tmp-" + h + "-" + std::to_string(gone) + "x", false, false},
      {".duowalk-tmp-" + h + "-" + std::to_string(gone), false, false},        // no name before it
      {"mean_x.duowalk-tmp-" + h + "-" + std::to_string(gone), false, false},  // not hidden
      {".E_f.duowalk-tmp-" + h + "-" + std::to_string(gone), true, false},     // a folder
      {"mean_x", false, false},
      // files kept while their names were replaced: links too
      {".E_f.duowalk-old.duowalk-tmp-" + h + "-" + std::to_string(gone), false, true, true},
      {".H_x.duowalk-old.duowalk-tmp-" + h + "-" + std::to_string(gone), false, true},
      {".E_f.duowalk-tmp-" + h + "-" + std::to_string(gone) + ".lnk", false, false, true},
      {".S_x.duowalk-tmp-" + h + "-" + std::to_string(gone), false, false, true},  // not kept
  };
  const std::string dir = make_temp_dir();
  for (const kase& c : cases) {
    if (c.folder)
      fs::create_directory(dir + "/" + c.entry);
    else if (c.link)
      fs::create_symlink(dir + "/nowhere", dir + "/" + c.entry);
    else
      write_file(dir + "/" + c.entry, "left");
  }
  { staged_files out(dir); }
  for (const kase& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(dir + "/" + c.entry)), !c.removed) << c.entry;
}

// A run killed between its renames leaves its list of names: the next
// staging in the folder finishes the renames from the complete temporaries,
// so the folder holds that run's files, and removes the list.
TEST(StagedFiles, RenamesCutShortByAKillAreFinishedByTheNextStaging) {
  const std::string dir = make_temp_dir();
  const std::string suffix = ".duowalk-tmp-" + host_name() + "-" + std::to_string(gone_pid());
  write_file(dir + "/mean_x", "new x");  // renamed before the kill
  write_file(dir + "/mean_y", "old y");  // not yet
  write_file(dir + "/." + std::string("mean_y") + suffix, "new y");
  write_file(dir + "/S_x", "old S");  // not in the list: untouched
  write_file(dir + "/.duowalk-commit" + suffix, "mean_x\nmean_y\n");
  { staged_files next(dir); }
  EXPECT_EQ(read_file(dir + "/mean_x"), "new x");
  EXPECT_EQ(read_file(dir + "/mean_y"), "new y");
  EXPECT_EQ(read_file(dir + "/S_x"), "old S");
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"S_x", "mean_x", "mean_y"}));
}

// A temporary that cannot be made (the folder is missing, or something is in
// the temporary's place) is reported by the caller; nothing is created.
TEST(StagedFiles, ATemporaryThatCannotBeMadeGivesItsReason) {
  const std::string dir = make_temp_dir();
  {
    staged_files out(dir + "/missing");
    errno = 0;
    EXPECT_EQ(out.create("a"), -1);
    EXPECT_EQ(errno, ENOENT);
  }
  fs::create_directory(dir + "/.a" + temporary_suffix());
  {
    staged_files out(dir);
    errno = 0;
    EXPECT_EQ(out.create("a"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_GE(out.create("b"), 0);
  }
  EXPECT_EQ(entries(dir), std::vector<std::string>{".a" + temporary_suffix()});
}

// A rename that fails, at any place among the files, leaves the folder
// holding exactly what it held: every file replaced before it put back (a
// link as the link it was, its target untouched), the files new to the
// folder removed, no temporary and no kept copy left. Without a fault the
// folder holds the new files alone.
TEST(StagedFiles, ARenameThatFailsPutsBackEveryFileReplacedBeforeIt) {
  const std::vector<std::string> names = {"mean_x", "E_f", "S_x", "H_x", "mean_y"};
  const auto earlier = [](const std::string& dir, const std::string& outside) {
    write_file(dir + "/mean_x", "old x");
    fs::create_symlink(outside, dir + "/E_f");  // S_x is new to the folder
    write_file(dir + "/H_x", std::string(3000, 'h'));
    write_file(dir + "/mean_y", "old y");
    write_file(dir + "/other", "not staged");
  };
  for (int failing = -1; failing < static_cast<int>(names.size()); ++failing) {
    const std::string root = make_temp_dir();
    const std::string dir = root + "/out";
    fs::create_directory(dir);
    write_file(root + "/precious", "outside");
    earlier(dir, root + "/precious");
    const std::vector<std::string> before = entries(dir);
    {
      staged_files out(dir);
      out.failing_rename = failing;
      for (const std::string& n : names) {
        const int k = out.create(n);
        ASSERT_GE(k, 0);
        ASSERT_TRUE(out.write(k, ("new " + n).data(), 4 + n.size()));
      }
      ::testing::internal::CaptureStderr();
      const write_outcome outcome = out.commit({});
      const std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(outcome, failing < 0 ? write_outcome::written : write_outcome::failed) << failing;
      if (failing >= 0) {
        EXPECT_NE(err.find("could not write " + dir + "/" + names[failing]), std::string::npos)
            << err;
      }
    }
    EXPECT_EQ(read_file(root + "/precious"), "outside") << failing;
    EXPECT_EQ(read_file(dir + "/other"), "not staged") << failing;
    if (failing < 0) {
      std::vector<std::string> now = names;
      now.push_back("other");
      std::sort(now.begin(), now.end());
      EXPECT_EQ(entries(dir), now);
      for (const std::string& n : names) EXPECT_EQ(read_file(dir + "/" + n), "new " + n);
      continue;
    }
    EXPECT_EQ(entries(dir), before) << failing;
    EXPECT_EQ(read_file(dir + "/mean_x"), "old x") << failing;
    EXPECT_EQ(fs::read_symlink(dir + "/E_f"), root + "/precious") << failing;
    EXPECT_EQ(read_file(dir + "/H_x"), std::string(3000, 'h')) << failing;
    EXPECT_EQ(read_file(dir + "/mean_y"), "old y") << failing;
  }
}

}  // namespace
}  // namespace duowalk
