// The result files of a walk into a folder (Output/ for the program), as
// listed in model/observables.h: the node files ("%lf %lf %lf \n" per node),
// then the series files ("%lf %lf \n" per instant), then, when asked for,
// the marginal files. Each is written under a
// temporary name and all are put in place together once complete
// (io/staged_files.h): a failure or a stop leaves the earlier files whole.
#pragma once

#include <deque>
#include <span>
#include <string>
#include <vector>

#include "model/lattice.h"
#include "io/walk_files.h"
#include "io/folders.h"
#include "io/leftovers.h"
#include "io/staged_files.h"
#include "model/observables.h"

namespace duowalk {

// Writes every result file of r into folder. failed when any could not be
// written completely (the reason, naming the file, goes to standard error);
// stopped when stop asked for it. Either way no file was replaced.
write_outcome write_result_files(const std::string& folder, const result_set& r,
                                 const stop_request& stop = {});
// One node file of `lines` lines and one series file of `lines` instants, each
// put in place alone.
bool plot3D(const std::string& folder, const lattice& lat, const char* title,
            std::span<const double> values, int lines);
bool plot2D(const std::string& folder, const char* title, const std::vector<double>& t,
            const std::vector<double>& v, int lines);

// The files of several folders (an ensemble's: its means, its own files,
// each realisation's) put in place together: every folder's files are written
// and flushed first, and only when all are complete are they renamed, folder
// after folder, once every folder has listed its names (a run killed among
// the renames is finished by the next). A fault or a stop in any folder
// removes every temporary.
class result_folders {
 public:
  // The result files of r into folder, written and flushed; with a
  // snapshots folder, r's snapshots (node files Probability_Distribution_<t>)
  // into it, written together with them.
  write_outcome add(const folder_name& folder, const result_set& r, const stop_request& stop,
                    const folder_name& snapshots = {});
  // The same with the files behind wrote while the walk went on (its staged
  // files, which must outlive this, take the folder's and the snapshots').
  write_outcome add(const folder_name& folder, const result_set& r, const stop_request& stop,
                    walk_files& behind);
  // An ensemble's own files into folder, written and flushed (with
  // marginals, the standard error of the coincidence probability too).
  write_outcome add_ensemble(const folder_name& folder, const series_set& error, int instants,
                             const std::vector<unsigned>& seeds, bool marginals,
                             const stop_request& stop);
  // What the run writes into one of its folders: once every file is in
  // place, what earlier runs left there that it does not write is removed
  // (io/leftovers.h), with one note on standard error.
  void expect(run_layout layout) { layouts_.push_back(std::move(layout)); }
  // Renames every folder's files into place; stop is asked only while
  // another run holds a folder (stopped: no file was replaced).
  write_outcome put_in_place(const stop_request& stop = {});
  // The first fault of a folder's files (error 0: none), once add or
  // put_in_place failed.
  file_fault first_fault() const;

 private:
  std::deque<staged_files> own_;
  std::vector<staged_files*> folders_;  // own_ and behind's, in order
  std::vector<run_layout> layouts_;
};

// Finishes what runs killed while they put their files in place left in the
// output folder and in the result folders below it (ensemble/,
// realisation-<r>/, snapshots/, png/: their renames completed from their
// complete temporaries, their other temporaries removed), so that a folder
// is never left mixed past the next start of the program, whatever that run
// does after. Folders that are missing, or links, are left alone.
void mend_result_folders(const std::string& output);

// Creates folder when missing (those below the output folder never through a
// link: io/folders.h) and checks that a file can be written in it. Returns
// an empty string on success, else the reason, and then, when fault is
// given, the folder and the errno value in it.
std::string prepare_output_dir(const folder_name& folder = "Output", file_fault* fault = nullptr);

}  // namespace duowalk
