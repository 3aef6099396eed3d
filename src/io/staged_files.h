// Files of one folder written under temporary names and put in place together:
// a run that fails or is stopped part way leaves the files it would have
// replaced as they were, whole.
//
// The temporary of folder/<name> is folder/.<name>.duowalk-tmp-<host>-<pid>.
// Once every file is complete, each is flushed to the disk (fsync), renamed
// over its name (a symbolic link, FIFO or file there is replaced, never
// followed or opened) and the folder is flushed. Before each rename the file
// it replaces is kept under a second name (.<name>.duowalk-old<suffix>, a
// hard link): a rename that fails puts every replaced file back, removes the
// files new to the folder, and the folder holds what it held before. A process killed before that
// (SIGKILL) leaves its temporaries behind; the next staging in the folder
// removes those of this host whose process is no longer alive. The names
// being put in place are listed in the folder (.duowalk-commit<suffix>) from
// before the first rename to after the last: one killed between the two is
// finished by the next staging, from its complete temporaries.
#pragma once

#include <sys/types.h>
#include <signal.h>
#include <sys/uio.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/folders.h"

namespace duowalk {

// Asked between files and between blocks of a file while they are written:
// true stops the writing, and nothing is put in place.
using stop_request = std::function<bool()>;

enum class write_outcome { written, failed, stopped };

// What stopped a file (or its folder) being written: its path and the errno
// value; error 0: nothing did.
struct file_fault {
  std::string path;
  int error = 0;
};

// A thread that does jobs behind the writing, in the order given: staged
// files have one per file written behind, which writes text while the next is
// formatted, and one for the slow asks of the disk, handing written text to it (which waits while
// the disk is busy) and dropping the cached pages of the files about to be
// replaced (which takes as long as freeing them would at the rename).
class helper_thread {
 public:
  helper_thread() = default;
  ~helper_thread() { finish(); }
  helper_thread(const helper_thread&) = delete;
  helper_thread& operator=(const helper_thread&) = delete;

  // Queues a job and returns its number. May be called from several threads
  // at once, and from a job.
  std::uint64_t post(std::function<void()> job);
  // Waits until job `ticket` and those before it have run (or were dropped).
  void wait(std::uint64_t ticket);
  // Waits for every job given; with drop, jobs not started are dropped.
  void finish(bool drop = false);

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable ready_, done_;
  std::deque<std::function<void()>> jobs_;
  std::uint64_t posted_ = 0, finished_ = 0;
  bool closing_ = false;
  std::thread thread_;
};

// This process among those that may write into a folder, "<host>-<pid>".
std::string process_tag();
// The suffix of this process's temporaries, ".duowalk-tmp-<host>-<pid>".
std::string temporary_suffix();

class staged_files {
 public:
  // Opens folder (its fault is then the fault of every create) and removes
  // the temporaries that runs of this host which are no longer alive left in
  // it. One thread stages at a time in a process: the constructor waits for
  // another thread's stagings to end, so a temporary with this process's
  // number found then is a leftover too (a thread may stage several folders
  // at once, never one folder twice). Until the destructor SIGXFSZ is
  // ignored where it had its default action, so that a file outgrowing the
  // size limit (ulimit -f) fails its write with EFBIG and is reported,
  // instead of ending the process with its temporaries left behind.
  // The folders below the output folder are opened without following a link
  // (io/folders.h): one in their place is the fault of every create.
  explicit staged_files(folder_name folder);
  ~staged_files();  // removes every temporary not put in place
  staged_files(const staged_files&) = delete;
  staged_files& operator=(const staged_files&) = delete;

  // Creates the empty temporary of folder/name (O_EXCL, O_NOFOLLOW, mode
  // 0666 less the umask) and returns its index; -1 with errno set when it
  // cannot be made.
  int create(const std::string& name);
  // Names the temporary of folder/name for another program to write (gnuplot
  // writes the pictures itself); one already there is removed. Its index.
  int expect(const std::string& name);

  const std::string& folder() const { return folder_; }
  const std::string& path(int k) const { return files_[k].path; }
  const std::string& temporary_path(int k) const { return files_[k].temp_path; }

  // Sets aside room for `bytes` of file k before it is written, so that a
  // full disk shows before the writing starts and the file's blocks are
  // taken in one piece; commit cuts the file to what was written. False, with
  // the fault recorded, when the room is not there; file systems that cannot
  // set room aside are written without.
  bool reserve(int k, std::size_t bytes);
  // Appends to file k; false, with the fault recorded, when not every byte
  // could be written. Several files may be written at once, each by one thread.
  // The text written is handed to the disk behind the writing, so that the
  // flush at the end has little left to wait for.
  bool write(int k, const char* data, std::size_t bytes);
  // The same for several pieces in a row, in one system call where it can.
  bool write(int k, const iovec* pieces, int count);
  // The same on a thread of file k's own, behind the caller, which goes on
  // meanwhile: the bytes must stay in place until wait_behind(k, ticket)
  // returns. The files written so are written side by side.
  std::uint64_t write_behind(int k, std::vector<iovec> pieces);
  void wait_behind(int k, std::uint64_t ticket) { files_[k].writer.wait(ticket); }
  // Flushes file k to the disk on its own thread, behind its writes, so that
  // the files' flushes overlap one another and the writing of the rest;
  // prepare then only closes it. Nothing may be written to k after.
  void flush_behind(int k);
  // Waits for every write_behind and flush_behind.
  void finish_behind();
  // Records fault e (an errno value) of file k, as when a write fails.
  void fail(int k, int e);
  bool failed(int k) const { return files_[k].fault != 0; }
  bool any_failed() const;
  // The first fault reported for a file of the folder, or of a create that
  // failed.
  const file_fault& first_fault() const { return first_fault_; }

  // Puts every file in place: prepare, then put_in_place.
  write_outcome commit(const stop_request& stop);
  // Flushes every file to the disk and checks that each can be renamed over
  // its name. On the first fault it prints "duowalk: error: could not write
  // <path>: <reason>" and removes every temporary; stop is asked between the
  // files and once more at the end. written: all are ready to be put in place.
  write_outcome prepare(const stop_request& stop);
  // Renames each file over its name and flushes the folder: list_names, then
  // rename_listed. stop is asked only while another run holds the folder.
  write_outcome put_in_place(const stop_request& stop = {});
  // Takes the folder's lock and lists the names about to be put in place
  // (.duowalk-commit<suffix>), so that a run killed during the renames is
  // finished by the next staging. While another process holds the lock a
  // note says so once on standard error and stop is asked between tries:
  // stopped, with every temporary removed, when it asks. failed when the
  // folder cannot be opened.
  write_outcome list_names(const stop_request& stop = {});
  // Renames each file over its name, flushes the folder, removes the list:
  // rename_files, then settle.
  write_outcome rename_listed();
  // Renames each file over its name, keeping each file it replaces. On a
  // fault, reported, every file is put back as it was and false is returned.
  bool rename_files();
  // After rename_files: with keep, the files kept are removed and the folder
  // is flushed; without, every file replaced is put back and the new ones
  // removed (another folder of the same commit failed). Then the list is
  // removed and the lock freed.
  write_outcome settle(bool keep);

  // Tests: the rename of file `failing_rename` (its index) fails with EIO,
  // as one that cannot replace what is in its place.
  int failing_rename = -1;
  // Removes every temporary not put in place.
  void discard();

 private:
  struct file {
    std::string name, path;            // name in the folder, folder/name
    std::string temp_name, temp_path;  // the temporary's, likewise
    int fd = -1;
    std::atomic<int> fault{0};  // errno value; set by the writer thread too
    std::size_t written = 0;    // bytes appended
    std::size_t handed = 0;     // bytes handed to the disk so far
    std::size_t reserved = 0;   // the file's size as set aside
    bool present = false;       // the temporary exists
    bool synced = false;        // flushed by flush_behind (read once the writer is done)
    bool renamed = false;       // put in place by rename_files
    bool had_old = false;       // something was in its place before the rename
    bool kept_old = false;      // ... and is kept under old_name
    std::string old_name;
    helper_thread writer;  // for write_behind and flush_behind
  };

  void remove_leftovers();
  void keep_fault(const std::string& path, int e);  // as the first fault, if it is
  void report(const std::string& path, int e);      // report_write_fault, and kept
  bool lock(const stop_request& stop);
  void roll_back();
  int dir();  // the folder, opened again when prepare closed it
  void drop_cache_of_replaced(const std::string& name);
  void written(file& f, std::size_t bytes);
  bool flush(file& f);
  void cut_and_sync(file& f);

  std::unique_lock<std::recursive_mutex> turn_;
  struct sigaction size_limit_ {};  // what SIGXFSZ did before
  bool size_limit_ignored_ = false;
  helper_thread disk_;
  folder_name name_;
  std::string folder_;  // its path
  int dir_ = -1;
  bool locked_ = false;  // the folder's lock is held (list_names to rename_listed)
  bool listed_ = false;  // the list of names is in the folder
  int dir_fault_ = 0;
  file_fault first_fault_;
  std::deque<file> files_;     // never moved: the helpers hold on to them
  std::vector<int> replaced_;  // the files about to be replaced, open to drop their pages
};

// Prints the fault of a file that could not be written completely:
// "duowalk: error: could not write <path>: <reason>".
void report_write_fault(const std::string& path, int e);

}  // namespace duowalk
