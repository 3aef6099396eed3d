/*
 * Reads result folders into maps from file name to bytes and compares such maps, to tell which of
 * two runs left a folder as it is. The names come from the tables node_results and observables,
 * and reading and copying both go by that one list. clean_run can supply the two reference maps
 * that which_run needs beside the one read from the folder under test.
 */
#include "support/result_folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/observables.h"
#include "support/child_process.h"

namespace duowalk::testing {

namespace fs = std::filesystem;

namespace {

enum class listed { node_files, series_files, series };

// Observables without a file are left out of both series lists, so series_names() and
// series_file_names() match index by index.
std::vector<std::string> names(listed what) {
  std::vector<std::string> n;
  if (what == listed::node_files)
    for (const node_result& r : node_results) n.emplace_back(r.file);
  for (const observable& o : observables)
    if (o.file != nullptr && what != listed::node_files)
      n.emplace_back(what == listed::series ? o.name : o.file);
  return n;
}

}  // namespace

const std::vector<std::string>& node_file_names() {
  static const std::vector<std::string> n = names(listed::node_files);
  return n;
}

const std::vector<std::string>& series_file_names() {
  static const std::vector<std::string> n = names(listed::series_files);
  return n;
}

const std::vector<std::string>& series_names() {
  static const std::vector<std::string> n = names(listed::series);
  return n;
}

const std::vector<std::string>& result_names() {
  static const std::vector<std::string> n = [] {
    std::vector<std::string> all = node_file_names();
    all.insert(all.end(), series_file_names().begin(), series_file_names().end());
    return all;
  }();
  return n;
}

file_set read_results(const std::string& output) {
  file_set s;
  for (const std::string& n : result_names()) {
    const std::string p = output + "/" + n;
    // symlink_status does not follow links, so a symbolic link in a result file's place counts as
    // "(missing)" even when it leads to a regular file.
    s[n] = fs::exists(fs::symlink_status(p)) && fs::is_regular_file(fs::symlink_status(p))
               ? read_file(p)
               : std::string("(missing)");
  }
  return s;
}

file_set files_under(const std::string& top, bool hidden) {
  file_set files;
  for (const auto& e : fs::recursive_directory_iterator(top))
    if (e.is_regular_file() && (hidden || e.path().filename().string()[0] != '.'))
      files[fs::relative(e.path(), top).string()] = read_file(e.path().string());
  return files;
}

std::vector<std::string> temporaries_in(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  // With ec given, a folder that cannot be opened yields an empty range instead of an exception,
  // so a missing folder has no temporaries.
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().find(".duowalk-tmp-") != std::string::npos)
      found.push_back(e.path().filename().string());
  return found;
}

// Which run's files a folder holds: "old", "new", or a description of the mix.
std::string which_run(const file_set& now, const file_set& old_run, const file_set& new_run) {
  std::vector<std::string> old_only, new_only, neither;
  for (const auto& [name, bytes] : now) {
    // at() throws for an unknown name, so both runs' maps must hold every name in now.
    const bool is_old = bytes == old_run.at(name), is_new = bytes == new_run.at(name);
    if (is_old && !is_new) old_only.push_back(name);
    if (is_new && !is_old) new_only.push_back(name);
    if (!is_old && !is_new) neither.push_back(name);
  }
  if (!neither.empty()) return "neither run's: " + neither.front();
  if (!old_only.empty() && !new_only.empty())
    return "a mix: " + old_only.front() + " of the earlier run, " + new_only.front() +
           " of the new";
  // Files that are the same in both runs enter no list and decide nothing. If all are like that,
  // or now is empty, the answer is "old".
  return new_only.empty() ? "old" : "new";
}

void copy_results(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  for (const std::string& n : result_names())
    fs::copy_file(from + "/" + n, to + "/" + n, fs::copy_options::overwrite_existing);
}

// A walk on a lattice large enough that writing its files takes a while, and
// an earlier walk on a smaller one, whose files differ in every line.
walk_params wide_walk(int N) {
  walk_params p;
  p.N = N;
  p.steps = 1;
  p.coin1 = 3;  // a random coin per position: the seed shows in the files
  p.targets = {};
  p.hitting = 0;
  p.S_x = p.S_y = p.Iv_xy = p.E_f = 0;
  return p;
}

// The results of a clean run of p with seed in a fresh folder.
file_set clean_run(const walk_params& p, const char* seed, std::string* output) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/parse_file.txt", to_text(p));
  child_options o;
  o.args = {"--seed", seed};
  const child_end e = wait_child(start_child(dir, o));
  // A failed expectation does not end the function: the map still comes back, with "(missing)" for
  // each file the run did not write.
  EXPECT_TRUE(e.exited && e.status == 0) << "clean run of N = " << p.N;
  if (output != nullptr) *output = dir + "/Output";
  return read_results(dir + "/Output");
}

}  // namespace duowalk::testing
