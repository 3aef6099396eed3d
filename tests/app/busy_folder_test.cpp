// A run whose output folder another process holds (the lock the writer takes
// to put its files in place): it says once that it waits, a SIGINT or SIGTERM
// ends it while it waits with the earlier files untouched, and once the lock
// is freed it puts its files in place.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/param_file.h"
#include "support/result_folders.h"

namespace duowalk {
namespace {

namespace fs = std::filesystem;
using namespace duowalk::testing;

const char* const waiting_note = "duowalk: note: waiting for another run writing into Output/";

// Whether the child is still running; its end in *end when it is not.
bool running(pid_t pid, child_end* end) {
  int raw = 0;
  if (waitpid(pid, &raw, WNOHANG) != pid) return true;
  end->exited = WIFEXITED(raw);
  end->status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  end->signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  return false;
}

struct kase {
  const char* name;
  int signal;  // sent while the run waits; 0: the lock is freed instead
};

TEST(BusyFolder, ARunWaitingForTheFolderSaysSoAndEndsBySignalOrGoesOnOnceFreed) {
  const walk_params later = wide_walk(4);
  std::string old_output;
  const file_set old_run = clean_run(wide_walk(3), "1", &old_output);
  const file_set new_run = clean_run(later, "2");
  for (const kase c : {kase{"SIGTERM", SIGTERM}, kase{"SIGINT", SIGINT}, kase{"freed", 0}}) {
    const std::string root = make_temp_dir();
    const std::string dir = root + "/run";
    copy_results(old_output, dir + "/Output");
    write_file(dir + "/parse_file.txt", to_text(later));
    child_options o;

    const int held = ::open((dir + "/Output").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    o.args = {"--seed", "2"};
    o.err = root + "/stderr.txt";
    const pid_t pid = start_child(dir, o);
    child_end end;
    bool alive = true;
    const auto noted = [&] {
      return fs::exists(o.err) && read_file(o.err).find(waiting_note) != std::string::npos;
    };
    while ((alive = running(pid, &end)) && !noted())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(alive) << c.name << ": ended while the folder was held: " << read_file(o.err);
    EXPECT_TRUE(read_results(dir + "/Output") == old_run) << c.name;
    if (c.signal != 0) {
      ASSERT_EQ(kill(pid, c.signal), 0);
      end = wait_child(pid);
      ::close(held);
    } else {
      ::close(held);  // frees the lock
      end = wait_child(pid);
    }
    const std::string err = read_file(o.err);
    ASSERT_TRUE(end.exited) << c.name << ": ended by signal " << end.signal;
    EXPECT_EQ(err.find(waiting_note), err.rfind(waiting_note)) << c.name << ": said twice";
    if (c.signal != 0) {
      EXPECT_EQ(end.status, 128 + c.signal) << c.name << ": " << err;
      EXPECT_NE(err.find(std::string("duowalk: stopped by ") + c.name +
                         "; the earlier results in Output/ are untouched"),
                std::string::npos)
          << c.name << ": " << err;
      EXPECT_TRUE(read_results(dir + "/Output") == old_run) << c.name;
    } else {
      EXPECT_EQ(end.status, 0) << c.name << ": " << err;
      EXPECT_TRUE(read_results(dir + "/Output") == new_run) << c.name;
    }
    EXPECT_TRUE(temporaries_in(dir + "/Output").empty()) << c.name;
  }
}

}  // namespace
}  // namespace duowalk
