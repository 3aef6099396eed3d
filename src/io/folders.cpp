/*
 * Opens result folders one path component at a time, each relative to the descriptor of its
 * parent, and lists their entries. The caller owns the descriptor open_folder returns and can pass
 * it to folder_entries, which leaves it open.
 */
#include "io/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace duowalk {

namespace {

int refuse(int e, const std::string& why, std::string* fault) {
  if (fault != nullptr) *fault = why;
  // Set last, so that building the message cannot disturb the errno the caller reads.
  errno = e;
  return -1;
}

}  // namespace

int open_folder(const folder_name& folder, bool make, std::string* fault) {
  int dir = ::open(folder.top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    const int e = errno;
    return refuse(e, "cannot open the folder " + folder.top + "/: " + std::strerror(e), fault);
  }
  std::string path = folder.top;
  // For "a/b", at goes 0, 2, 4 and the loop ends past the size of 3; an empty name, as in "a//b",
  // is skipped.
  for (std::size_t at = 0; at < folder.below.size();) {
    std::size_t end = folder.below.find('/', at);
    if (end == std::string::npos) end = folder.below.size();
    const std::string name = folder.below.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    path += "/" + name;
    // EEXIST passes here whatever the existing entry is; the openat below rejects a link or a
    // non-folder.
    if (make && mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) {
      const int e = errno;
      ::close(dir);
      return refuse(e, "cannot create the folder " + path + "/: " + std::strerror(e), fault);
    }
    const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // Saved before fstatat and close, which may change errno.
      const int e = errno;
      struct stat st {};
      const bool seen = fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      ::close(dir);
      if (seen && S_ISLNK(st.st_mode))
        return refuse(ELOOP,
                      path +
                          " is a symbolic link, which the results' folders are not followed "
                          "through",
                      fault);
      if (seen && !S_ISDIR(st.st_mode))
        return refuse(ENOTDIR, path + " exists and is not a folder", fault);
      return refuse(e, "cannot open the folder " + path + "/: " + std::strerror(e), fault);
    }
    ::close(dir);
    dir = next;
  }
  return dir;
}

std::vector<std::string> folder_entries(int dir) {
  std::vector<std::string> names;
  // Opening "." gives the scan its own descriptor and read position; closedir closes that one and
  // not dir.
  const int scan = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failed scan returns an empty list, the same as an empty folder.
  if (scan < 0) return names;
  DIR* d = fdopendir(scan);
  if (d == nullptr) {
    ::close(scan);
    return names;
  }
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  // readdir promises no order, so sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace duowalk
