/*
 * Compares the entries of a run's folder with the run's layout and deletes what the layout does
 * not cover. remove_leftovers goes through the top folder first, handing each stale subfolder to
 * remove_folder with the name test that fits it, and then thins out snapshots/ file by file. Names
 * are judged by exact match or by number_after, and entries are reached relative to open folder
 * descriptors. The paths removed are collected for report_leftovers, which prints them.
 */
#include "io/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "model/observables.h"

namespace duowalk {

namespace {

// The number after prefix in name, written as std::to_string writes it; -1
// for any other name.
long number_after(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
  const std::string_view digits = name.substr(prefix.size());
  // Leading zeros are refused because std::to_string never writes them: "realisation-07" gives -1,
  // "realisation-0" gives 0. At most nine digits keep n within a 32-bit long.
  if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return -1;
  long n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Whether name is one of the files the program writes into a folder of
// results: the node, series and marginal files, and an ensemble's seeds.
bool result_file(std::string_view name) {
  for (const node_result& n : node_results)
    if (name == n.file) return true;
  // An observable may have no file; comparing name with a null pointer would be undefined.
  for (const observable& o : observables)
    if (o.file != nullptr && name == o.file) return true;
  for (const marginal_result& m : marginal_results)
    if (name == m.file) return true;
  return name == "seeds";
}

bool snapshot_name(std::string_view name) {
  return number_after(name, "Probability_Distribution_") >= 0;
}

// Whether name is one of the pictures the program draws into png/.
bool picture_file(std::string_view name) {
  constexpr std::string_view png = ".png";
  // The <= also refuses a bare ".png", which would leave an empty title.
  if (name.size() <= png.size() || name.substr(name.size() - png.size()) != png) return false;
  const std::string_view title = name.substr(0, name.size() - png.size());
  return result_file(title) || snapshot_name(title);
}


bool is_folder(int dir, const std::string& name) {
  // The link itself is examined, so a link to a folder is no folder here and counts as a file in
  // is_file; unlinkat then removes the link, not its target.
  struct stat st {};
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(int dir, const std::string& name) {
  struct stat st {};
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode);
}

// Removes the files of folder `name` (in dir) that `ours` accepts, and the
// folder when nothing else is left in it; its snapshots/ too, when asked.
// Whether the folder went.
bool remove_folder(int dir, const std::string& name, bool (*ours)(std::string_view),
                   bool with_snapshots) {
  const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return false;
  for (const std::string& entry : folder_entries(sub)) {
    // Entries that fail the test stay, and their presence makes the final removal of the folder
    // fail.
    if (is_file(sub, entry) && ours(entry)) unlinkat(sub, entry.c_str(), 0);
    if (with_snapshots && entry == "snapshots" && is_folder(sub, entry))
      remove_folder(sub, entry, snapshot_name, false);
  }
  ::close(sub);
  // AT_REMOVEDIR succeeds only on an empty folder, so this call also decides the result.
  return unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

bool result_folder_name(std::string_view name) {
  return number_after(name, "realisation-") >= 0 || name == "ensemble" || name == "snapshots" ||
         name == "png";
}

std::vector<std::string> remove_leftovers(const run_layout& layout) {
  std::vector<std::string> removed;
  const int dir = open_folder(layout.folder, false);
  if (dir < 0) return removed;
  const std::string path = layout.folder.path() + "/";
  for (const std::string& entry : folder_entries(dir)) {
    if (!layout.whole_run || !is_folder(dir, entry)) continue;
    const long r = number_after(entry, "realisation-");
    // With three realisations kept, realisation-2 stays and realisation-3 is stale. Any other name
    // gives -1, which is below a count of zero or more.
    const bool stale = (r >= layout.realisations_kept) ||
                       (entry == "ensemble" && !layout.ensemble) ||
                       (entry == "png" && !layout.pictures);
    if (stale && remove_folder(dir, entry, entry == "png" ? picture_file : result_file, true))
      removed.push_back(path + entry + "/");
  }
  if (is_folder(dir, "snapshots")) {
    const int snaps = ::openat(dir, "snapshots", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    for (const std::string& entry :
         snaps >= 0 ? folder_entries(snaps) : std::vector<std::string>{}) {
      const long t = number_after(entry, "Probability_Distribution_");
      // With snapshot times 10 and 20, Probability_Distribution_7 goes and
      // Probability_Distribution_20 stays.
      if (t < 0 || !is_file(snaps, entry) ||
          std::find(layout.snapshot_times.begin(), layout.snapshot_times.end(), t) !=
              layout.snapshot_times.end())
        continue;
      if (unlinkat(snaps, entry.c_str(), 0) == 0) removed.push_back(path + "snapshots/" + entry);
    }
    if (snaps >= 0) ::close(snaps);
    // Fails without effect while the folder still holds anything.
    if (layout.snapshot_times.empty()) unlinkat(dir, "snapshots", AT_REMOVEDIR);
  }
  ::close(dir);
  return removed;
}

void report_leftovers(const std::vector<std::string>& removed) {
  if (removed.empty()) return;
  std::string list;
  for (const std::string& p : removed) list += (list.empty() ? "" : ", ") + p;
  std::fprintf(stderr, "duowalk: note: removed %s of an earlier run\n", list.c_str());
}

}  // namespace duowalk
