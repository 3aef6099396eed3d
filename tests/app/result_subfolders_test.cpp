// The folders a run makes below its output folder (ensemble/,
// realisation-<r>/, snapshots/) when a symbolic link or a plain file is in
// the place of one: the run is refused with a message naming it and status
// 1, nothing in Output/ is replaced, and the folder a link leads to is left
// as it was (no file written into it, its seeds kept).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/param_file.h"
#include "support/result_folders.h"

namespace duowalk {
namespace {

namespace fs = std::filesystem;
using namespace duowalk::testing;

struct kase {
  const char* name;
  std::vector<std::string> args;
  std::vector<const char*> linked;  // subfolders of Output/ made links to the folder outside
  const char* plain = nullptr;      // a subfolder of Output/ made a plain file
  const char* refused;              // the subfolder the message names
};

TEST(ResultSubfolders, ALinkOrAFileInThePlaceOfAResultFolderIsRefusedAndNothingReplaced) {
  const std::vector<std::string> ensemble = {"--realisations", "2", "--keep-each"};
  const kase cases[] = {
      {"the ensemble's folder a link", ensemble, {"ensemble"}, nullptr, "Output/ensemble"},
      {"a realisation's folder a link",
       ensemble,
       {"realisation-1"},
       nullptr,
       "Output/realisation-1"},
      {"two realisations' folders links to one",
       ensemble,
       {"realisation-0", "realisation-1"},
       nullptr,
       "Output/realisation-0"},
      {"the snapshots' folder a link",
       {"--snapshots", "0,1"},
       {"snapshots"},
       nullptr,
       "Output/snapshots"},
      {"the snapshots' folder a link, where they are written behind the walk",
       {"--threads", "1", "--snapshots", "0,1"},
       {"snapshots"},
       nullptr,
       "Output/snapshots"},
      {"a realisation's snapshots a link",
       {"--realisations", "2", "--keep-each", "--snapshots", "1"},
       {"realisation-0/snapshots"},
       nullptr,
       "Output/realisation-0/snapshots"},
      {"a realisation's folder a file", ensemble, {}, "realisation-0", "Output/realisation-0"},
  };
  const walk_params p = wide_walk(3);
  for (const kase& c : cases) {
    const std::string root = make_temp_dir();
    const std::string dir = root + "/run";
    fs::create_directories(dir);
    write_file(dir + "/parse_file.txt", to_text(p));
    child_options o;
    o.args = c.args;
    o.args.insert(o.args.end(), {"--seed", "1"});
    o.err = root + "/stderr.txt";
    ASSERT_EQ(wait_child(start_child(dir, o)).status, 0) << c.name << ": " << read_file(o.err);
    const std::string outside = root + "/elsewhere";
    fs::create_directories(outside);
    write_file(outside + "/seeds", "7\n");
    for (const char* sub : c.linked) {
      fs::remove_all(dir + "/Output/" + sub);
      fs::create_directory_symlink(outside, dir + "/Output/" + sub);
    }
    if (c.plain != nullptr) {
      fs::remove_all(dir + "/Output/" + c.plain);
      write_file(dir + "/Output/" + c.plain, "not a folder");
    }
    const file_set before = files_under(dir + "/Output", /*hidden=*/true);
    o.args.back() = "2";
    const child_end e = wait_child(start_child(dir, o));
    const std::string err = read_file(o.err);
    ASSERT_TRUE(e.exited) << c.name;
    EXPECT_EQ(e.status, 1) << c.name << ": " << err;
    EXPECT_NE(err.find(std::string("duowalk: error: ") + c.refused), std::string::npos)
        << c.name << ": " << err;
    EXPECT_TRUE(files_under(dir + "/Output", /*hidden=*/true) == before) << c.name;
    EXPECT_TRUE(files_under(outside, /*hidden=*/true) == (file_set{{"seeds", "7\n"}})) << c.name;
  }
}

}  // namespace
}  // namespace duowalk
