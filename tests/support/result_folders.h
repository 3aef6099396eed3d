// Result folders of whole runs of the program, for tests that check what a
// run leaves in Output/: its files read at once, which run's they are, and
// clean runs to compare with.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/param_file.h"

namespace duowalk::testing {

// The result files' names, in the order the program writes them: the node
// files, then the file of every series that has one (the tables of
// model/observables.h).
const std::vector<std::string>& result_names();
// The node files alone, the series files alone, and the names of those
// series (results::series_names()), each in that order.
const std::vector<std::string>& node_file_names();
const std::vector<std::string>& series_file_names();
const std::vector<std::string>& series_names();

using file_set = std::map<std::string, std::string>;  // name -> bytes, "(missing)" for none

// Every result file of an Output/ folder.
file_set read_results(const std::string& output);
// Every file under a folder, by its path below it; the hidden ones (the
// writer's temporaries) too when asked.
file_set files_under(const std::string& top, bool hidden = false);
// The writer's temporaries in a folder.
std::vector<std::string> temporaries_in(const std::string& folder);
// Which run's files a folder holds: "old", "new", or what makes it neither
// ("a mix: ..." when some are the old run's and some the new one's).
std::string which_run(const file_set& now, const file_set& old_run, const file_set& new_run);
// Copies every result file of one Output/ folder into another.
void copy_results(const std::string& from, const std::string& to);
// A one-step walk with a random coin per position (the seed shows in the
// files) on half-width N; two of different N differ in every node line.
walk_params wide_walk(int N);
// The results of a clean run of p with --seed seed in a fresh folder; its
// Output/ folder's path in *output when asked.
file_set clean_run(const walk_params& p, const char* seed, std::string* output = nullptr);

}  // namespace duowalk::testing
