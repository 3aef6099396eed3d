// SIGINT, SIGTERM and SIGKILL during a run of the program: in the walk and
// at many points of the writing. Output/ must hold one run's files whole, the
// earlier run's or the new one's; a caught signal ends the run with 128 + its
// number, a message and no temporary left.
#include <dirent.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/param_file.h"
#include "support/result_folders.h"
#include "io/staged_files.h"

namespace duowalk {
namespace {

namespace fs = std::filesystem;
using namespace duowalk::testing;

// What tells that the writing has begun: a temporary in the folder, or a
// change to the first node file (a writer that wrote over it in place).
struct writing_watch {
  explicit writing_watch(const std::string& folder)
      : folder_(folder), first_(stat_of(folder + "/Average_Probability_Distribution")) {}
  bool begun() const {
    DIR* d = opendir(folder_.c_str());
    if (d == nullptr) return false;
    bool found = false;
    while (const dirent* e = readdir(d))
      if (std::strstr(e->d_name, ".duowalk-tmp-") != nullptr) found = true;
    closedir(d);
    return found || stat_of(folder_ + "/Average_Probability_Distribution") != first_;
  }

 private:
  static std::string stat_of(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return "none";
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  std::string folder_, first_;
};

// Runs seed 2 of the wide walk over the earlier run's files, and once its
// writing has begun, waits `delay` and sends `signal`.
struct trial_end {
  child_end end;
  bool signalled = false;                // the signal was sent before the run ended
  std::chrono::microseconds writing{0};  // from the beginning of the writing to the end
  std::string err;
};

trial_end signalled_run(const std::string& dir, int signal, std::chrono::microseconds delay) {
  child_options o;
  o.args = {"--seed", "2"};
  o.err = dir + "/../stderr.txt";
  const writing_watch watch(dir + "/Output");
  const pid_t pid = start_child(dir, o);
  trial_end t;
  for (;;) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {  // ended before writing anything
      t.end.exited = WIFEXITED(raw);
      t.end.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      t.end.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
      t.err = read_file(o.err);
      return t;
    }
    if (watch.begun()) break;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  const auto begun = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(delay);
  t.signalled = kill(pid, signal) == 0;
  t.end = wait_child(pid);
  t.writing = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - begun);
  t.err = read_file(o.err);
  return t;
}

// SIGINT, SIGTERM and SIGKILL at many points of the writing: Output/ holds
// the earlier run's files or the new run's, each whole, never some of each;
// a caught signal ends the run with 128 + its number and no temporary left,
// and the temporaries SIGKILL leaves are removed by the next run.
TEST(StopSignals, ASignalAtAnyPointOfTheWritingLeavesOneRunsFilesWhole) {
  const walk_params earlier = wide_walk(460), later = wide_walk(500);
  std::string old_output;
  const file_set old_run = clean_run(earlier, "1", &old_output);
  const file_set new_run = clean_run(later, "2");
  ASSERT_NE(which_run(new_run, old_run, new_run), "old");

  const std::string root = make_temp_dir();
  const std::string dir = root + "/run";
  fs::create_directories(dir);
  write_file(dir + "/parse_file.txt", to_text(later));
  const std::string output = dir + "/Output";

  // How long the writing takes here, from its beginning to the end of the
  // run: the delays below spread over it.
  copy_results(old_output, output);
  const trial_end timing = signalled_run(dir, 0, std::chrono::microseconds(0));  // signal 0: none
  const std::chrono::microseconds writing = timing.writing;
  ASSERT_TRUE(timing.end.exited && timing.end.status == 0) << timing.err;
  ASSERT_EQ(which_run(read_results(output), old_run, new_run), "new");

  const double fractions[] = {0.0, 0.02, 0.05, 0.1, 0.2, 0.35, 0.5, 0.7, 1.0};
  int stopped_while_writing = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
    for (const double f : fractions) {
      const std::string name = std::string(strsignal(signal)) + " at " + std::to_string(f);
      if (which_run(read_results(output), old_run, new_run) != "old")
        copy_results(old_output, output);
      const trial_end t = signalled_run(
          dir, signal, std::chrono::microseconds(static_cast<long>(f * writing.count())));
      std::string state = which_run(read_results(output), old_run, new_run);
      std::printf("%-24s %s, %s %d, files of the %s run\n", name.c_str(),
                  t.signalled ? "sent" : "not sent", t.end.exited ? "status" : "signal",
                  t.end.exited ? t.end.status : t.end.signal, state.c_str());
      if (signal == SIGKILL && state != "old" && state != "new") {
        // Killed between its renames: the next writing into the folder
        // finishes them from the run's list, and the folder holds its files.
        { staged_files next(output); }
        state = which_run(read_results(output), old_run, new_run);
        EXPECT_EQ(state, "new") << name << ": the renames were not finished";
      }
      ASSERT_TRUE(state == "old" || state == "new") << name << ": " << state;
      if (signal == SIGKILL) {
        EXPECT_TRUE(!t.end.exited || t.end.status == 0) << name;
        continue;
      }
      EXPECT_TRUE(temporaries_in(output).empty()) << name << ": " << temporaries_in(output).front();
      ASSERT_TRUE(t.end.exited) << name << ": ended by signal " << t.end.signal;
      if (t.end.status == 0) {  // done before the signal came
        EXPECT_EQ(state, "new") << name;
        continue;
      }
      EXPECT_EQ(t.end.status, 128 + signal) << name << ": " << t.err;
      const std::string said = std::string("duowalk: stopped by ") +
                               (signal == SIGINT ? "SIGINT" : "SIGTERM") + "; " +
                               (state == "old" ? "the earlier results in Output/ are untouched"
                                               : "the result files of this run are in Output/");
      EXPECT_NE(t.err.find(said), std::string::npos) << name << ": " << t.err;
      if (state == "old") ++stopped_while_writing;
    }
  }
  // Right after the writing has begun, it has most of its way to go.
  EXPECT_GT(stopped_while_writing, 0);

  // SIGKILL right after the writing has begun leaves the temporaries
  // made so far; the next clean run removes them and puts its files in place.
  copy_results(old_output, output);
  const trial_end killed = signalled_run(dir, SIGKILL, std::chrono::microseconds(0));
  ASSERT_EQ(killed.end.signal, SIGKILL);
  EXPECT_EQ(which_run(read_results(output), old_run, new_run), "old");
  EXPECT_FALSE(temporaries_in(output).empty());
  const trial_end last = signalled_run(dir, 0, std::chrono::microseconds(0));
  ASSERT_TRUE(last.end.exited && last.end.status == 0) << last.err;
  EXPECT_EQ(which_run(read_results(output), old_run, new_run), "new");
  const std::vector<std::string> left = temporaries_in(output);
  EXPECT_TRUE(left.empty()) << left.front();
}

// Whether process pid catches signal (its handler is set).
bool catches(pid_t pid, int signal) {
  std::string status;
  try {
    status = read_file("/proc/" + std::to_string(pid) + "/status");
  } catch (const std::exception&) {
    return false;
  }
  const std::size_t at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  const unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
  return (mask >> (signal - 1)) & 1;
}

// SIGINT or SIGTERM in the middle of a long walk end it at the next instant:
// status 128 + the signal, the earlier files untouched, nothing written; also
// with snapshots being written behind the walk (one thread leaves a core to
// their writer), whose temporaries go too.
TEST(StopSignals, ASignalDuringTheWalkEndsItWithTheEarlierFilesUntouched) {
  walk_params p = wide_walk(20);
  const std::string root = make_temp_dir();
  const std::string dir = root + "/run";
  fs::create_directories(dir);
  write_file(dir + "/parse_file.txt", to_text(p));
  child_options o;
  o.args = {"--seed", "1"};
  ASSERT_EQ(wait_child(start_child(dir, o)).status, 0);
  const file_set earlier = read_results(dir + "/Output");
  p.steps = 200000;  // many seconds of walking
  write_file(dir + "/parse_file.txt", to_text(p));
  struct trial {
    int signal;
    std::vector<std::string> args;
  };
  const std::vector<trial> trials{
      {SIGINT, {"--seed", "1"}},
      {SIGTERM, {"--seed", "1"}},
      {SIGINT, {"--seed", "1", "--threads", "1", "--snapshots", "0:200000:500"}}};
  for (const auto& [signal, args] : trials) {
    o.args = args;
    o.err = root + "/stderr.txt";
    const pid_t pid = start_child(dir, o);
    while (!catches(pid, signal)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the walk
    ASSERT_EQ(kill(pid, signal), 0);
    const child_end e = wait_child(pid);
    const std::string err = read_file(o.err);
    EXPECT_TRUE(e.exited) << strsignal(signal) << ": ended by signal " << e.signal;
    EXPECT_EQ(e.status, 128 + signal) << err;
    EXPECT_NE(err.find(std::string("duowalk: stopped by ") +
                       (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                       "; the earlier results in Output/ are untouched\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(read_results(dir + "/Output") == earlier);
    EXPECT_TRUE(temporaries_in(dir + "/Output").empty());
    if (fs::exists(dir + "/Output/snapshots")) {
      EXPECT_TRUE(fs::is_empty(dir + "/Output/snapshots"));
    }
  }
}

}  // namespace
}  // namespace duowalk
