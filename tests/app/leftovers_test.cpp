// What an earlier run left in Output/ that a later run does not write (the
// realisations beyond the later run's, an ensemble's folder, pictures, the
// snapshots of other instants) goes when the later run puts its files in
// place, with one note naming it; what the program never writes stays.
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

using args = std::vector<std::string>;

// Runs the program in dir with a and seed 2; its standard error.
std::string run_in(const std::string& dir, const args& a) {
  child_options o;
  o.args = a;
  o.args.insert(o.args.end(), {"--seed", "2"});
  o.err = dir + "/../stderr.txt";
  const child_end e = wait_child(start_child(dir, o));
  EXPECT_TRUE(e.exited && e.status == 0) << read_file(o.err);
  return read_file(o.err);
}

struct kase {
  const char* name;
  args earlier, later;
  std::vector<const char*> earlier_files;  // made by hand after the earlier run (no gnuplot here)
  const char* note;                        // the paths the note names; null for no note
};

TEST(Leftovers, WhatAnEarlierRunLeftThatThisRunDoesNotWriteGoesWithANote) {
  const kase cases[] = {
      {"fewer realisations kept",
       {"--realisations", "6", "--keep-each"},
       {"--realisations", "3", "--keep-each"},
       {},
       "removed Output/realisation-3/, Output/realisation-4/ of an earlier run"},
      {"a single run after an ensemble",
       {"--realisations", "2", "--keep-each"},
       {},
       {},
       "removed Output/ensemble/, Output/realisation-0/, Output/realisation-1/ of an earlier run"},
      {"no pictures after pictures",
       {},
       {},
       {"png/mean_x.png", "png/Probability_Distribution.png"},
       "removed Output/png/ of an earlier run"},
      {"other snapshots",
       {"--snapshots", "0,1"},
       {"--snapshots", "1"},
       {},
       "removed Output/snapshots/Probability_Distribution_0 of an earlier run"},
      {"no snapshots after snapshots",
       {"--snapshots", "0"},
       {},
       {},
       "removed Output/snapshots/Probability_Distribution_0 of an earlier run"},
      {"the same run again",
       {"--realisations", "2", "--keep-each"},
       {"--realisations", "2", "--keep-each"},
       {},
       nullptr},
  };
  const walk_params p = wide_walk(2);
  for (const kase& c : cases) {
    // the later run alone, in a fresh folder
    const std::string fresh = make_temp_dir() + "/run";
    fs::create_directories(fresh);
    write_file(fresh + "/parse_file.txt", to_text(p));
    run_in(fresh, c.later);
    const file_set clean = files_under(fresh + "/Output");

    const std::string dir = make_temp_dir() + "/run";
    fs::create_directories(dir);
    write_file(dir + "/parse_file.txt", to_text(p));
    run_in(dir, c.earlier);
    for (const char* f : c.earlier_files) {
      fs::create_directories(fs::path(dir + "/Output/" + f).parent_path());
      write_file(dir + "/Output/" + f, "an earlier picture");
    }
    // what the program never writes, beside its files and in a realisation's folder
    write_file(dir + "/Output/mine.txt", "mine");
    const bool kept_five = fs::is_directory(dir + "/Output/realisation-5");
    if (kept_five) write_file(dir + "/Output/realisation-5/mine.txt", "mine too");
    const std::string err = run_in(dir, c.later);

    file_set expected = clean;
    expected["mine.txt"] = "mine";
    if (kept_five) expected["realisation-5/mine.txt"] = "mine too";
    EXPECT_TRUE(files_under(dir + "/Output") == expected) << c.name;
    const std::string said = "duowalk: note: removed ";
    if (c.note == nullptr) {
      EXPECT_EQ(err.find(said), std::string::npos) << c.name << ": " << err;
      continue;
    }
    EXPECT_NE(err.find(std::string("duowalk: note: ") + c.note + "\n"), std::string::npos)
        << c.name << ": " << err;
    EXPECT_EQ(err.find(said), err.rfind(said)) << c.name << ": said twice: " << err;
  }
}

}  // namespace
}  // namespace duowalk
