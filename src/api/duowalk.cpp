/*
 * Turns the library's public calls into calls on the parser, the checks and the result writers,
 * and gives read-only views of the data a results object holds. Faulty input leaves here as
 * invalid_walk, a stop asked for by the caller as interrupted, and a failed write as a false
 * return. The spans returned point into the results' own data and must not outlive it. All writing
 * goes through one function, which stages the folders of a run and of its realisations recursively
 * and puts them in place together at the end.
 */
#include "duowalk/duowalk.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api/result_writing.h"
#include "api/results_data.h"
#include "base/input_error.h"
#include "io/gnuplot.h"
#include "io/parser.h"
#include "io/result_files.h"
#include "model/observables.h"
#include "model/walk_warnings.h"
#include "walk/creation.h"

namespace duowalk {

// A walk that breaks a rule throws; one that passes returns its warnings, possibly none. The
// warnings are worked out only after check_walk has accepted w.
std::vector<std::string> check(const walk& w) {
  try {
    check_walk(w, "walk", walk_size_check(0));
  } catch (const input_error& e) {
    throw invalid_walk(e.what());
  }
  std::vector<std::string> warnings;
  for (walk_warning& x : walk_warnings(w, "walk", switch_codes_of(w)))
    warnings.push_back(std::move(x.message));
  return warnings;
}

walk read_parameters(const std::string& path, std::FILE* echo, std::FILE* notes) {
  try {
    // Only input_error is translated into the public exception; anything else thrown by the reader
    // passes through as it is.
    return read_parameter_file(path, reader_settings{echo, notes, walk_size_check(0)});
  } catch (const input_error& e) {
    throw invalid_walk(e.what());
  }
}

walk read_parameters(const std::string& path, bool echo, bool notes) {
  return read_parameters(path, echo ? stdout : nullptr, notes ? stderr : nullptr);
}

// One flag drives both streams: true sends the echo to standard output and the notes to standard
// error, false passes null for each.
walk read_parameters(const std::string& path, bool echo) {
  return read_parameters(path, echo, echo);
}

std::vector<std::string> warnings(const walk& w) { return check(w); }

int results::N() const { return data_->lat.N; }
int results::instants() const { return data_->instants; }
// front() needs at least one seed; run_realisation always stores exactly one.
unsigned results::seed() const { return data_->seeds.front(); }
int results::realisations() const { return static_cast<int>(data_->seeds.size()); }
const std::vector<unsigned>& results::seeds() const { return data_->seeds; }
double results::total_probability() const { return data_->total_probability; }
const std::vector<results>& results::each() const { return data_->each; }
const std::optional<std::string>& results::parameter_text() const { return data_->parameter_text; }

// Leaves out observables without a file, as series_entry does, so every name listed here is
// accepted by series().
std::vector<std::string> results::series_names() const {
  std::vector<std::string> names;
  for (const observable& o : observables)
    if (o.file != nullptr) names.emplace_back(o.name);
  return names;
}

namespace {

const observable& series_entry(const std::string& name) {
  for (const observable& o : observables)
    if (o.file != nullptr && name == o.name) return o;
  throw std::out_of_range("duowalk: no series named '" + name + "'");
}

}  // namespace

std::span<const double> results::series(const std::string& name) const {
  // The call and .values bind before .*, so the entry's member pointer is fetched first and then
  // applied to the series set.
  return data_->series.*series_entry(name).values;
}

std::span<const double> results::standard_error(const std::string& name) const {
  // Looked up before the realisations are counted, so an unknown name throws out_of_range even for
  // a single realisation.
  const observable& o = series_entry(name);
  if (realisations() < 2) throw std::logic_error("duowalk: one realisation has no standard error");
  return data_->error.*o.values;
}

namespace {

// Where instant t stands among times; out_of_range when it is not there.
std::size_t index_of(const std::vector<int>& times, int t, const char* what) {
  for (std::size_t k = 0; k < times.size(); ++k)
    if (times[k] == t) return k;
  throw std::out_of_range("duowalk: instant " + std::to_string(t) + " has no " + what);
}

}  // namespace

const std::vector<int>& results::snapshot_times() const { return data_->series.snapshot_times; }
std::span<const double> results::snapshot(int t) const {
  const std::size_t nodes = static_cast<std::size_t>(data_->lat.Nodes);
  // Snapshots lie end to end in the order of snapshot_times. With times 0, 10 and 20, t = 10 gives
  // k = 1 and the span from nodes up to 2 * nodes.
  const std::size_t k = index_of(data_->series.snapshot_times, t, "snapshot");
  return std::span<const double>(data_->series.snapshots).subspan(k * nodes, nodes);
}
const std::vector<int>& results::state_times() const { return data_->state_times; }
std::span<const std::complex<double>> results::state(int t) const {
  // Each node has four amplitudes. With 9 nodes a state is 36 values long, and the one at k = 2
  // starts at 72.
  const std::size_t size = 4 * static_cast<std::size_t>(data_->lat.Nodes);
  const std::size_t k = index_of(data_->state_times, t, "kept state");
  return std::span<const std::complex<double>>(data_->states).subspan(k * size, size);
}

std::span<const double> results::P() const { return data_->P; }
std::span<const double> results::P_av() const { return data_->P_av; }
std::span<const double> results::P_x() const { return data_->series.P_x; }
std::span<const double> results::P_y() const { return data_->series.P_y; }
std::span<const double> results::coincidence() const { return data_->series.coincidence; }

namespace {

// The result files' view of a run; its marginals only where the run
// recorded them (run_options::marginals).
result_set result_view(const results::data& d, bool marginals = false) {
  // An empty coincidence series is the sign that no marginals were recorded, so asking for them
  // throws before anything is written or drawn.
  if (marginals && d.series.coincidence.empty())
    throw std::logic_error(
        "duowalk: the run did not record the marginals (run_options::marginals)");
  // The series are passed by address, so d must outlive the view.
  return result_set{d.lat,
                    d.instants,
                    &d.series,
                    d.P_av,
                    d.P,
                    marginals,
                    d.series.snapshot_times,
                    d.series.snapshots};
}

// write_results, with the files behind wrote while r's walk went on; the
// first fault in `fault`.
bool write_results_into(const results& r, const std::string& folder,
                        const std::function<bool()>& stop, bool marginals, walk_files* behind,
                        bool pictures, file_fault& fault) {
  // A folder of the results made when missing; false, with the reason, when
  // it cannot be (a link or another file in its place among them).
  const auto made = [&fault](const folder_name& sub) {
    // An empty string means success. Otherwise the reason goes to standard error and the caller
    // gets false.
    const std::string sub_fault = prepare_output_dir(sub, &fault);
    if (!sub_fault.empty()) std::fprintf(stderr, "duowalk: error: %s\n", sub_fault.c_str());
    return sub_fault.empty();
  };
  if (!made(folder_name(folder))) return false;
  // Every folder's files are written and flushed first, and only then all
  // are renamed into place, so that no folder is replaced unless all can be.
  result_folders out;
  // The files of one results (and of its ensemble and realisations) staged in out.
  const std::function<write_outcome(const results&, const folder_name&)> stage =
      [&](const results& one, const folder_name& into) {
        // Being a std::function, stage can call itself below for the realisations; every level
        // adds to the same out. run_realisation leaves `each` empty and stores one seed, so for
        // its results the recursion ends there.
        const results::data& d = results::data::of(one);
        // The snapshots' folder is made first: they are written with the rest.
        folder_name snapshots;
        if (!d.series.snapshot_times.empty()) {
          snapshots = into.sub("snapshots");
          if (!made(snapshots)) return write_outcome::failed;
        }
        // The comparison is by address: only the outermost results can have files written behind
        // the walk. The realisations nested in it are written from their own data.
        write_outcome outcome = behind != nullptr && &one == &r
                                    ? out.add(into, result_view(d, marginals), stop, *behind)
                                    : out.add(into, result_view(d, marginals), stop, snapshots);
        // Stopped and failed both end the staging at once and reach the caller unchanged, which
        // tells them apart further down.
        if (outcome != write_outcome::written) return outcome;
        out.expect({.folder = into,
                    .whole_run = &one == &r,
                    .realisations_kept = static_cast<int>(d.each.size()),
                    .ensemble = d.seeds.size() > 1,
                    .pictures = pictures,
                    .snapshot_times = d.series.snapshot_times});
        // With three seeds and all realisations kept, the folders are ensemble, realisation-0,
        // realisation-1 and realisation-2, so folder f takes each[f - 1]. With one seed there is
        // no ensemble folder and the shift is 0.
        std::vector<folder_name> folders;
        if (d.seeds.size() > 1) folders.push_back(into.sub("ensemble"));
        for (std::size_t k = 0; k < d.each.size(); ++k)
          folders.push_back(into.sub("realisation-" + std::to_string(k)));
        for (std::size_t f = 0; f < folders.size(); ++f) {
          if (!made(folders[f])) return write_outcome::failed;
          // The ensemble's own files: the standard error of every series and the seeds.
          outcome =
              d.seeds.size() > 1 && f == 0
                  ? out.add_ensemble(folders[f], d.error, d.instants, d.seeds, marginals, stop)
                  : stage(d.each[f - (d.seeds.size() > 1 ? 1 : 0)], folders[f]);
          if (outcome != write_outcome::written) return outcome;
        }
        return write_outcome::written;
      };
  write_outcome outcome = stage(r, folder_name(folder));
  // Reached only when every folder has been staged; a stop or a failure before this point leaves
  // the renaming undone.
  if (outcome == write_outcome::written) outcome = out.put_in_place(stop);
  if (outcome == write_outcome::stopped)
    throw interrupted("duowalk: the writing was stopped; no result file was replaced");
  if (outcome == write_outcome::written) return true;
  // A fault already noted while making a folder is kept, since it ended the staging; otherwise the
  // first one met by the writer is taken.
  if (fault.error == 0) fault = out.first_fault();
  return false;
}

}  // namespace

bool write_results(const results& r, const std::string& folder, const std::function<bool()>& stop,
                   bool marginals) {
  // The path and error of a failure are dropped here and the caller learns only that it failed;
  // the overload taking a write_fault hands them on.
  file_fault fault;
  return write_results_into(r, folder, stop, marginals, nullptr, /*pictures=*/true, fault);
}

bool write_results(const results& r, const std::string& folder, const std::function<bool()>& stop,
                   bool marginals, write_fault& fault) {
  file_fault first;
  const bool written =
      write_results_into(r, folder, stop, marginals, nullptr, /*pictures=*/true, first);
  // Assigned on success too, which overwrites what the caller had there. When the writing is
  // stopped, the exception passes this line and fault stays as it was.
  fault = {first.path, first.error};
  return written;
}

// A null behind has everything written from r now, as in the overloads above.
bool write_results(const results& r, const std::string& folder, const std::function<bool()>& stop,
                   bool marginals, walk_files* behind, bool pictures) {
  file_fault fault;
  return write_results_into(r, folder, stop, marginals, behind, pictures, fault);
}

void show_results(const results& r, const std::string& folder, const std::function<bool()>& stop,
                  bool marginals) {
  // The display works from the files in the folder; r supplies only N, from which the lattice is
  // rebuilt, and the total probability.
  if (!show_result_files(folder, make_lattice(r.N()), r.total_probability(), stop, marginals))
    throw interrupted("duowalk: the display was stopped");
}

bool draw_pictures(const results& r, const std::string& folder, const std::function<bool()>& stop,
                   bool marginals) {
  const write_outcome outcome =
      draw_result_pictures(folder, result_view(*r.data_, marginals), stop);
  // A stop throws, while a failed drawing is returned as false.
  if (outcome == write_outcome::stopped)
    throw interrupted("duowalk: the drawing was stopped; no picture was replaced");
  return outcome == write_outcome::written;
}

const char* version() { return DUOWALK_VERSION; }

}  // namespace duowalk
