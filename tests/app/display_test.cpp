// Record 61 (the display of the result files through gnuplot) as the program
// runs it, with and without a screen.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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

// Record 61 on a machine without a screen: one note that suggests --png and
// no gnuplot; with a screen named, the display goes through gnuplot.
TEST(Display, WithoutAScreenOneNoteAndNoGnuplot) {
  walk_params p;
  p.display = 1;
  const std::string root = make_temp_dir();
  const std::string dir = root + "/run";
  fs::create_directories(root + "/bin");
  fs::create_directories(dir);
  fs::copy_file(fs::path(DUOWALK_SOURCE_DIR) / "scripts" / "fake-gnuplot", root + "/bin/gnuplot");
  fs::permissions(root + "/bin/gnuplot", fs::perms::owner_all);
  write_file(dir + "/parse_file.txt", to_text(p));
  const std::string log = root + "/gnuplot-log";
  const char* path = std::getenv("PATH");
  const std::string note =
      "duowalk: note: no screen (DISPLAY and WAYLAND_DISPLAY are unset), so the results are not "
      "shown; --png draws them as pictures\n";
  for (const bool screen : {false, true}) {
    std::remove(log.c_str());
    child_options o;
    o.args = {"--seed", "1"};
    o.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    o.set = {{"PATH", root + "/bin:" + (path ? path : "/usr/bin:/bin")}, {"FAKE_GNUPLOT_LOG", log}};
    if (screen) o.set.emplace_back("DISPLAY", ":0");
    o.out = root + "/stdout.txt";
    o.err = root + "/stderr.txt";
    const child_end e = wait_child(start_child(dir, o));
    const std::string out = read_file(o.out), err = read_file(o.err);
    EXPECT_EQ(e.status, 0) << err;
    EXPECT_NE(out.find("\n test = 1.000000\n"), std::string::npos) << screen;
    std::size_t notes = 0;
    for (std::size_t at = err.find(note); at != std::string::npos; at = err.find(note, at + 1))
      ++notes;
    EXPECT_EQ(notes, screen ? 0u : 1u) << err;
    EXPECT_EQ(fs::exists(log), screen) << "gnuplot started: " << fs::exists(log);
  }
}

}  // namespace
}  // namespace duowalk
