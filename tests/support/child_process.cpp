/*
 * Launches the program under test in a forked child and reports how it ended. start_child prepares
 * arguments and environment, forks, and in the child sets folder, streams, signals and file limit
 * before exec; the returned pid then goes to wait_child, which reaps it. Failures after the fork
 * show up as exit status 126 for setup and 127 for exec.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace duowalk::testing {

pid_t start_child(const std::string& dir, const child_options& o) {
  // Everything the child needs is made before fork: between fork and exec
  // only async-signal-safe calls are made.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const std::string& u : o.unset) drop = drop || u == name;
    for (const auto& [n, v] : o.set) drop = drop || n == name;
    if (!drop) env.push_back(entry);
  }
  for (const auto& [n, v] : o.set) env.push_back(n + "=" + v);
  std::vector<std::string> argv_text = o.command;
  argv_text.push_back(DUOWALK_BINARY);
  argv_text.insert(argv_text.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv, envp;
  // These pointers refer into argv_text, so they are taken only once it is complete; a later
  // push_back could move the strings.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string out = o.out.empty() ? "/dev/null" : o.out;
  const std::string err = o.err.empty() ? "/dev/null" : o.err;

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return pid;
  // Comes before the opens, so relative out and err paths resolve inside dir.
  if (chdir(dir.c_str()) != 0) _exit(126);
  const int in = open("/dev/null", O_RDONLY);
  const int o_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || o_fd < 0 || e_fd < 0) _exit(126);
  dup2(in, 0);
  dup2(o_fd, 1);
  dup2(e_fd, 2);
  // Exec resets caught signals by itself, but ignored ones and the blocked mask are inherited, so
  // both are cleared here.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGXFSZ, SIGPIPE}) sigaction(s, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (o.file_size_limit != RLIM_INFINITY) {
    const struct rlimit lim { o.file_size_limit, o.file_size_limit };
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
  }
  execvpe(argv[0], argv.data(), envp.data());
  // Reached only when exec failed; _exit skips the exit handlers and stdio buffers copied from the
  // parent.
  _exit(127);
}

child_end wait_child(pid_t pid) {
  int raw = 0;
  pid_t r;
  do {
    r = waitpid(pid, &raw, 0);
  } while (r < 0 && errno == EINTR);
  child_end e;
  if (r != pid) return e;
  if (WIFEXITED(raw)) {
    e.exited = true;
    e.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    e.signal = WTERMSIG(raw);
  }
  return e;
}

std::string host_name() {
  char buf[256] = {};
  gethostname(buf, sizeof buf - 1);
  return buf;
}

pid_t gone_pid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  // Until it is waited for, the ended child would still hold its process number as a zombie.
  waitpid(pid, &status, 0);
  return pid;
}

}  // namespace duowalk::testing
