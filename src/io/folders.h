// The folders of a run's results: the output folder as the run was given it
// (a link to it is followed, as the user made it) and the folders the
// program makes below it (ensemble/, realisation-<r>/, snapshots/, png/),
// which are never followed through a link: a link or another kind of file
// in the place of one is refused, so that no run writes into a folder
// outside its own nor into one folder twice.
#pragma once

#include <string>
#include <vector>

namespace duowalk {

struct folder_name {
  folder_name() = default;
  folder_name(std::string output) : top(std::move(output)) {}  // NOLINT: a plain path
  folder_name(const char* output) : top(output) {}             // NOLINT: a plain path
  folder_name(std::string output, std::string sub)
      : top(std::move(output)), below(std::move(sub)) {}

  std::string top;    // the output folder
  std::string below;  // names below it, '/' between them; empty for the output folder itself

  // top/below, as messages name it.
  std::string path() const { return below.empty() ? top : top + "/" + below; }
  // The folder `name` inside this one.
  folder_name sub(const std::string& name) const {
    return {top, below.empty() ? name : below + "/" + name};
  }
};

// Opens the folder (O_RDONLY | O_DIRECTORY | O_CLOEXEC), each name below the
// output folder without following a link; with make, those missing are made
// (mode 0777 less the umask). Its descriptor, or -1 with errno set and, in
// *fault, why: "<path> is a symbolic link, which the results' folders are
// not followed through", "<path> exists and is not a folder", or
// "cannot create the folder <path>/: <reason>".
int open_folder(const folder_name& folder, bool make, std::string* fault = nullptr);

// The names in the open folder dir (not "." and ".."), sorted; dir stays open.
std::vector<std::string> folder_entries(int dir);

}  // namespace duowalk
