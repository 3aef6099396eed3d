#include "io/staged_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace duowalk {

namespace {

// One thread stages at a time in a process (see staged_files::staged_files).
std::recursive_mutex staging_turn;

// Written text is handed to the disk in pieces of this size behind the writing.
constexpr std::size_t hand_over = std::size_t{8} << 20;

const char* const marker = ".duowalk-tmp-";
// Before the temporaries' suffix in the name of a file kept while its name is
// replaced (.<name>.duowalk-old<suffix>).
const char* const kept_marker = ".duowalk-old.duowalk-tmp-";

// This machine's name as it goes into a file name: at most 64 characters of
// letters, digits, '-', '.' and '_'.
std::string host_name() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
  std::string host;
  for (const char* c = buf; *c != '\0' && host.size() < 64; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                       (*c >= '0' && *c <= '9') || *c == '-' || *c == '.' || *c == '_';
    host += plain ? *c : '_';
  }
  return host;
}

// The process number of a temporary of this host, .<name>.duowalk-tmp-<host>-<pid>;
// 0 for any other name.
pid_t leftover_owner(const std::string& entry, const std::string& host_part) {
  if (entry.size() < 2 || entry[0] != '.') return 0;
  const std::size_t at = entry.rfind(host_part);
  if (at == std::string::npos || at < 2) return 0;  // a name of at least one character
  const std::size_t digits = at + host_part.size();
  if (digits == entry.size() || entry.size() - digits > 9) return 0;
  pid_t pid = 0;
  for (std::size_t c = digits; c < entry.size(); ++c) {
    if (entry[c] < '0' || entry[c] > '9') return 0;
    pid = pid * 10 + (entry[c] - '0');
  }
  return pid;
}

bool alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::uint64_t helper_thread::post(std::function<void()> job) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) {
    closing_ = false;
    try {
      thread_ = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
      // No thread can be started (ulimit -u, ulimit -v): the job is done
      // here and now, which is all a helper promises, only later.
      const std::uint64_t ticket = ++posted_;
      lock.unlock();
      job();
      lock.lock();
      ++finished_;
      done_.notify_all();
      return ticket;
    }
  }
  jobs_.push_back(std::move(job));
  ready_.notify_one();
  return ++posted_;
}

void helper_thread::wait(std::uint64_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return finished_ >= ticket; });
}

void helper_thread::finish(bool drop) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    if (drop) {
      finished_ += jobs_.size();
      jobs_.clear();
      done_.notify_all();
    }
    closing_ = true;
    ready_.notify_one();
  }
  thread_.join();
  thread_ = std::thread();
}

void helper_thread::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // closing, nothing left
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
    ++finished_;
    done_.notify_all();
  }
}

// The list of the names a run is putting in place, written before its first
// rename and removed after its last: a run killed between the two leaves it,
// and the next staging in the folder finishes the renames.
const char* const commit_list = ".duowalk-commit";

std::string process_tag() {
  return host_name() + "-" + std::to_string(static_cast<long>(getpid()));
}

std::string temporary_suffix() { return marker + process_tag(); }

void report_write_fault(const std::string& path, int e) {
  std::fprintf(stderr, "duowalk: error: could not write %s: %s\n", path.c_str(), std::strerror(e));
}

staged_files::staged_files(folder_name folder)
    : turn_(staging_turn), name_(std::move(folder)), folder_(name_.path()) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGXFSZ, nullptr, &size_limit_) == 0 && size_limit_.sa_handler == SIG_DFL)
    size_limit_ignored_ = sigaction(SIGXFSZ, &ignore, nullptr) == 0;
  dir_ = open_folder(name_, false);
  if (dir_ < 0) {
    dir_fault_ = errno;
    return;
  }
  remove_leftovers();
}

staged_files::~staged_files() {
  discard();
  if (dir_ >= 0) ::close(dir_);
  if (size_limit_ignored_) sigaction(SIGXFSZ, &size_limit_, nullptr);
}

// A temporary whose process is gone can belong to no writing: removed. Only
// regular files of this host's pattern are touched; this process's own are
// leftovers of an earlier process with the same number, as only one thread
// stages at a time here, and never one folder twice.
void staged_files::remove_leftovers() {
  const int scan = ::openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scan < 0) return;
  DIR* d = fdopendir(scan);
  if (d == nullptr) {
    ::close(scan);
    return;
  }
  const std::string host_part = std::string(marker) + host_name() + "-";
  const pid_t self = getpid();
  std::vector<std::string> stale;
  while (const dirent* e = readdir(d)) {
    const std::string entry = e->d_name;
    const pid_t owner = leftover_owner(entry, host_part);
    if (owner <= 0 || (owner != self && alive(owner))) continue;
    struct stat st {};
    // A file kept while its name was being replaced may be a link or a FIFO.
    const bool kept = entry.find(kept_marker) != std::string::npos;
    if (fstatat(dir_, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(st.st_mode) || (kept && !S_ISDIR(st.st_mode))))
      stale.push_back(entry);
  }
  closedir(d);
  // A run killed while it put its files in place: its temporaries are
  // complete (each was flushed before the first rename), so its renames are
  // finished, and the folder holds that run's files whole.
  const std::string list_prefix = commit_list;
  for (const std::string& entry : stale) {
    if (entry.rfind(list_prefix, 0) != 0) continue;
    const std::string suffix = entry.substr(list_prefix.size());
    const int fd = ::openat(dir_, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    std::string names;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) names.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    std::size_t start = 0;
    while (start < names.size()) {
      const std::size_t end = names.find('\n', start);
      if (end == std::string::npos) break;  // a list cut short names nothing more
      const std::string name = names.substr(start, end - start);
      const std::string temp = "." + name + suffix;
      struct stat st {};
      if (!name.empty() && fstatat(dir_, temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(st.st_mode))
        renameat(dir_, temp.c_str(), dir_, name.c_str());
      start = end + 1;
    }
    ::fsync(dir_);
  }
  for (const std::string& entry : stale) unlinkat(dir_, entry.c_str(), 0);
}

void staged_files::keep_fault(const std::string& path, int e) {
  if (first_fault_.error == 0) first_fault_ = {path, e};
}

void staged_files::report(const std::string& path, int e) {
  report_write_fault(path, e);
  keep_fault(path, e);
}

int staged_files::create(const std::string& name) {
  const std::string temp_name = "." + name + temporary_suffix();
  if (dir_ < 0) {
    keep_fault(folder_, dir_fault_);
    errno = dir_fault_;
    return -1;
  }
  const int fd =
      ::openat(dir_, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int e = errno;
    keep_fault(folder_ + "/" + name, e);
    errno = e;
    return -1;
  }
  file& f = files_.emplace_back();
  f.name = name;
  f.path = folder_ + "/" + name;
  f.temp_name = temp_name;
  f.temp_path = folder_ + "/" + temp_name;
  f.fd = fd;
  f.present = true;
  drop_cache_of_replaced(name);
  return static_cast<int>(files_.size()) - 1;
}

int staged_files::expect(const std::string& name) {
  file& f = files_.emplace_back();
  f.name = name;
  f.path = folder_ + "/" + name;
  f.temp_name = "." + name + temporary_suffix();
  f.temp_path = folder_ + "/" + f.temp_name;
  if (dir_ >= 0) unlinkat(dir_, f.temp_name.c_str(), 0);
  f.present = dir_ >= 0;
  return static_cast<int>(files_.size()) - 1;
}

// The pages an earlier file of that name holds in the cache are freed when
// the rename unlinks it, on the way of this run; dropped on the helper while
// the new text is written instead. Its bytes stay as they are. Only large
// regular files are worth it, and nothing else is opened.
void staged_files::drop_cache_of_replaced(const std::string& name) {
#ifdef __linux__
  struct stat st {};
  if (fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size < (off_t{1} << 20))
    return;
  const int fd = ::openat(dir_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  replaced_.push_back(fd);
  disk_.post([fd] { posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); });
#else
  (void)name;
#endif
}

bool staged_files::reserve(int k, std::size_t bytes) {
  file& f = files_[k];
  if (f.fault != 0 || f.fd < 0 || bytes == 0) return f.fault == 0;
#ifdef __linux__
  int r;
  do {
    r = ::fallocate(f.fd, 0, 0, static_cast<off_t>(bytes));
  } while (r != 0 && errno == EINTR);
  if (r == 0) {
    f.reserved = bytes;
    return true;
  }
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return true;
  f.fault = errno;
  return false;
#else
  return true;
#endif
}

bool staged_files::write(int k, const char* data, std::size_t bytes) {
  const iovec piece{const_cast<char*>(data), bytes};
  return write(k, &piece, 1);
}

bool staged_files::write(int k, const iovec* pieces, int count) {
  file& f = files_[k];
  if (f.fault != 0) return false;
  std::vector<iovec> rest(pieces, pieces + count);
  std::size_t first = 0;  // rest[first] is the next piece with bytes left
  while (first < rest.size()) {
    if (rest[first].iov_len == 0) {
      ++first;
      continue;
    }
    const int n_pieces = static_cast<int>(std::min<std::size_t>(rest.size() - first, IOV_MAX));
    const ssize_t n = ::writev(f.fd, rest.data() + first, n_pieces);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f.fault = n < 0 ? errno : EIO;
      return false;
    }
    written(f, static_cast<std::size_t>(n));
    for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
      const std::size_t take = std::min(left, rest[first].iov_len);
      rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + take;
      rest[first].iov_len -= take;
      left -= take;
      if (rest[first].iov_len == 0) ++first;
    }
  }
  return true;
}

std::uint64_t staged_files::write_behind(int k, std::vector<iovec> pieces) {
  return files_[k].writer.post([this, k, pieces = std::move(pieces)] {
    write(k, pieces.data(), static_cast<int>(pieces.size()));
  });
}

void staged_files::flush_behind(int k) {
  file& f = files_[k];
  if (f.fd < 0) return;
  f.writer.post([this, &f] {
    cut_and_sync(f);
    f.synced = true;
  });
}

void staged_files::finish_behind() {
  for (file& f : files_) f.writer.finish();
}

void staged_files::written(file& f, std::size_t bytes) {
  f.written += bytes;
#ifdef __linux__
  if (f.written - f.handed >= hand_over) {
    // Starts the writeback of what was written since the last time, on the
    // helper, which waits when the disk is busy; a fault shows at the flush.
    const int fd = f.fd;
    const off_t from = static_cast<off_t>(f.handed);
    const off_t length = static_cast<off_t>(f.written - f.handed);
    disk_.post([fd, from, length] { sync_file_range(fd, from, length, SYNC_FILE_RANGE_WRITE); });
    f.handed = f.written;
  }
#endif
}

void staged_files::fail(int k, int e) {
  if (files_[k].fault == 0) files_[k].fault = e != 0 ? e : EIO;
}

bool staged_files::any_failed() const {
  for (const file& f : files_)
    if (f.fault != 0) return true;
  return false;
}

// Cuts what was set aside beyond the text and flushes the file to the disk;
// a fault is recorded in f.
void staged_files::cut_and_sync(file& f) {
  if (f.fault != 0) return;
  if (f.reserved > f.written && ::ftruncate(f.fd, static_cast<off_t>(f.written)) != 0)
    f.fault = errno;
  if (f.fault == 0 && ::fsync(f.fd) != 0) f.fault = errno;
}

// The same, unless flush_behind did it, and closes the file; a file another
// program wrote is opened to be flushed.
bool staged_files::flush(file& f) {
  if (f.fault != 0) return false;
  int fd = f.fd;
  if (fd < 0) {
    fd = ::openat(dir(), f.temp_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      f.fault = errno;
      return false;
    }
  }
  if (!f.synced) {
    f.fd = fd;
    cut_and_sync(f);
  }
  f.fd = -1;
  if (::close(fd) != 0 && f.fault == 0 && errno != EINTR) f.fault = errno;
  return f.fault == 0;
}

int staged_files::dir() {
  if (dir_ < 0 && dir_fault_ == 0) {
    dir_ = open_folder(name_, false);
    if (dir_ < 0) dir_fault_ = errno;
  }
  return dir_;
}

write_outcome staged_files::prepare(const stop_request& stop) {
  finish_behind();  // the helpers' jobs use the files' descriptors
  disk_.finish();
  for (const int fd : replaced_) ::close(fd);
  replaced_.clear();
  const auto stop_now = [&] { return stop && stop(); };
  const auto fault_of = [&](const file& f) {
    report(f.path, f.fault);
    discard();
    std::fprintf(stderr, "duowalk: note: no file in %s was replaced\n", folder_.c_str());
    return write_outcome::failed;
  };
  for (file& f : files_) {
    if (stop_now()) {
      discard();
      return write_outcome::stopped;
    }
    if (!flush(f)) return fault_of(f);
  }
  // A folder in a file's place would fail its rename after others were done.
  for (file& f : files_) {
    struct stat st {};
    if (fstatat(dir(), f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      f.fault = EISDIR;
      return fault_of(f);
    }
  }
  if (stop_now()) {
    discard();
    return write_outcome::stopped;
  }
  // Until the files are put in place the folder need not be held open: many
  // folders may be prepared together.
  if (dir_ >= 0) ::close(dir_);
  dir_ = -1;
  return write_outcome::written;
}

// Takes the folder's lock; false when stop asked for the end while another
// process held it. A folder that cannot be locked at all is written unlocked.
bool staged_files::lock(const stop_request& stop) {
  if (flock(dir_, LOCK_EX | LOCK_NB) == 0) return locked_ = true;
  if (errno != EWOULDBLOCK) return true;
  std::fprintf(stderr,
               "duowalk: note: waiting for another run writing into %s/ to put its files in "
               "place\n",
               folder_.c_str());
  for (;;) {
    if (stop && stop()) return false;
    const timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
    if (flock(dir_, LOCK_EX | LOCK_NB) == 0) return locked_ = true;
    if (errno != EWOULDBLOCK && errno != EINTR) return true;
  }
}

write_outcome staged_files::list_names(const stop_request& stop) {
  if (dir() < 0) {
    for (const file& f : files_)
      if (f.present) {
        report(f.path, dir_fault_);
        break;
      }
    discard();
    return files_.empty() ? write_outcome::written : write_outcome::failed;
  }
  // Two runs putting their files into one folder at once take turns, so that
  // the folder ends with one run's files, not some of each.
  if (!lock(stop)) {
    discard();
    return write_outcome::stopped;
  }
  const std::string list = std::string(commit_list) + temporary_suffix();
  std::string names;
  for (const file& f : files_) names += f.name + "\n";
  const int list_fd =
      ::openat(dir_, list.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  listed_ = list_fd >= 0;
  const bool flushed =
      listed_ &&
      ::write(list_fd, names.data(), names.size()) == static_cast<ssize_t>(names.size()) &&
      ::fsync(list_fd) == 0;
  if (list_fd >= 0) ::close(list_fd);
  if (flushed) ::fsync(dir_);
  return write_outcome::written;
}

bool staged_files::rename_files() {
  if (dir_ < 0) return files_.empty();
  const std::string kept_suffix = kept_marker + process_tag();
  for (std::size_t k = 0; k < files_.size(); ++k) {
    file& f = files_[k];
    // What is in the file's place is kept under a second name until the
    // commit is settled; where no hard link can be made, it is not kept.
    f.old_name = "." + f.name + kept_suffix;
    unlinkat(dir_, f.old_name.c_str(), 0);
    f.kept_old = linkat(dir_, f.name.c_str(), dir_, f.old_name.c_str(), 0) == 0;
    struct stat st {};
    f.had_old = f.kept_old || fstatat(dir_, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const bool renamed = static_cast<int>(k) != failing_rename
                             ? renameat(dir_, f.temp_name.c_str(), dir_, f.name.c_str()) == 0
                             : (errno = EIO, false);
    if (!renamed) {
      report(f.path, errno);
      if (f.kept_old) unlinkat(dir_, f.old_name.c_str(), 0);
      f.kept_old = false;
      roll_back();
      return false;
    }
    f.renamed = true;
    f.present = false;
  }
  return true;
}

// Puts back every file the renames replaced and removes those new to the
// folder, the last renamed first.
void staged_files::roll_back() {
  const file* lost = nullptr;  // the first file whose earlier one could not be put back
  bool any = false;
  for (auto f = files_.rbegin(); f != files_.rend(); ++f) {
    if (!f->renamed) continue;
    any = true;
    const bool back = f->kept_old ? renameat(dir_, f->old_name.c_str(), dir_, f->name.c_str()) == 0
                      : !f->had_old ? unlinkat(dir_, f->name.c_str(), 0) == 0
                                    : false;
    if (!back) lost = &*f;
    f->renamed = f->kept_old = false;
  }
  if (!any) return;
  ::fsync(dir_);
  if (lost != nullptr)
    std::fprintf(stderr, "duowalk: error: the file %s of an earlier run could not be put back\n",
                 lost->path.c_str());
  else
    std::fprintf(stderr, "duowalk: note: no file in %s was replaced\n", folder_.c_str());
}

write_outcome staged_files::settle(bool keep) {
  if (dir_ < 0) return files_.empty() ? write_outcome::written : write_outcome::failed;
  write_outcome outcome = keep ? write_outcome::written : write_outcome::failed;
  if (keep) {
    for (file& f : files_) {
      if (f.kept_old) unlinkat(dir_, f.old_name.c_str(), 0);
      f.renamed = f.kept_old = false;
    }
    if (::fsync(dir_) != 0 && errno != EINVAL) {
      report(folder_ + "/", errno);
      outcome = write_outcome::failed;
    }
  } else {
    roll_back();
  }
  if (listed_) unlinkat(dir_, (std::string(commit_list) + temporary_suffix()).c_str(), 0);
  listed_ = false;
  if (locked_) flock(dir_, LOCK_UN);
  locked_ = false;
  discard();
  return outcome;
}

write_outcome staged_files::rename_listed() {
  if (dir_ < 0) return files_.empty() ? write_outcome::written : write_outcome::failed;
  const bool renamed = rename_files();
  const write_outcome settled = settle(renamed);
  return renamed ? settled : write_outcome::failed;
}

write_outcome staged_files::put_in_place(const stop_request& stop) {
  const write_outcome listed = list_names(stop);
  return listed == write_outcome::written ? rename_listed() : listed;
}

write_outcome staged_files::commit(const stop_request& stop) {
  const write_outcome prepared = prepare(stop);
  return prepared == write_outcome::written ? put_in_place(stop) : prepared;
}

void staged_files::discard() {
  for (file& f : files_) f.writer.finish(/*drop=*/true);
  disk_.finish(/*drop=*/true);
  for (const int fd : replaced_) ::close(fd);
  replaced_.clear();
  for (file& f : files_) {
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
    if (!f.present) continue;
    if (dir() >= 0)
      unlinkat(dir_, f.temp_name.c_str(), 0);
    else
      ::unlink(f.temp_path.c_str());
    f.present = false;
  }
  if (listed_ && dir() >= 0)
    unlinkat(dir_, (std::string(commit_list) + temporary_suffix()).c_str(), 0);
  listed_ = false;
  if (locked_ && dir_ >= 0) flock(dir_, LOCK_UN);
  locked_ = false;
}

}  // namespace duowalk
