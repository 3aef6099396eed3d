// duowalk: the discrete-time quantum walk of two particles, each on a cycle
// of 2N + 1 sites, held as one state on the (2N + 1) x (2N + 1) torus with
// four coin amplitudes per node. This header is the library's public face: a
// walk described in code or read from a parameter file, run with options,
// and its results as arrays or as the program's result files.
//
//   duowalk::walk w;
//   w.N = 20;
//   w.steps = 20;
//   w.points = {{0, 0, 1, 1.0, 0.0}, {0, 0, 2, 0.0, 1.0}};  // (|01> + i|10>) / sqrt 2
//   duowalk::results r = duowalk::run(w);
//   const std::vector<double>& d = r.series("mean_dist");
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/walk.h"

namespace duowalk {

// A fault in a walk or a parameter file, with the message the command line
// gives: "<file>: record <r> (<meaning>): <fault>" (a walk built in code is
// named "walk").
struct invalid_walk : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};
// A run stopped by its progress callback, or the writing, display or
// pictures of its results stopped by their stop callback.
struct interrupted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads a parameter file (61 records, and the optional collision phase);
// throws invalid_walk naming the record at fault. echo: print every value
// read on standard output, as the program does; notes: the reader's notes
// ("duowalk: note: ...", a record that keeps the value before it) and
// warnings ("duowalk: warning: ...", a value that does something other than
// the file seems to ask) on standard error, as the program always does. The
// form of two arguments gives the notes and warnings with the echo.
walk read_parameters(const std::string& path, bool echo, bool notes);
walk read_parameters(const std::string& path, bool echo = false);
// The same, the echo written on `echo` and the notes and warnings on `notes`
// (nullptr: none).
walk read_parameters(const std::string& path, std::FILE* echo, std::FILE* notes);
// Checks a walk built in code record by record, as its parameter file would
// be checked; throws invalid_walk naming the first record at fault, with the
// message run() gives ("walk: record <r> (<meaning>): <fault>"). Returns the
// warnings that the program gives for its parameter file's values, in record
// order ("walk: record <r> (<meaning>): <text>"): a value that is taken but
// does something other than it seems to ask (a coin code that is no kind, a
// rate outside [0, 1], reversed or far too large angle bounds, a line mode or
// hitting option that names nothing, a series whose switches are off); run()
// itself says nothing of them.
std::vector<std::string> check(const walk& w);
// The same warnings alone (check's list).
std::vector<std::string> warnings(const walk& w);
// The parameter file text of a walk, which read_parameters reads back into the same walk.
std::string parameter_text(const walk& w);

enum class spectra { qr, exact };

struct run_options {
  // The random stream's seed; none: one drawn from the system's entropy
  // (results::seed tells which). Realisation r takes seed + r (mod 2^32).
  std::optional<unsigned> seed;
  // 0: a thread for each processor the process may use (its CPU affinity)
  // that other work leaves free; results never depend on it.
  int threads = 0;
  spectra spectrum = spectra::qr;  // qr: the QR iteration with its early stop; exact: LAPACK
  // Called after every instant with the instants done and their number (of
  // every realisation), one call at a time; a false return stops the run,
  // which then throws `interrupted`.
  std::function<bool(int done, int instants)> progress;
  // Realisations of the walk, realisation r with seed + r: the results hold
  // the ensemble means, in realisation order whatever the threads, and the
  // standard error of each mean. Small lattices run one realisation per
  // thread, large ones one after the other on every thread.
  int realisations = 1;
  bool keep_each = false;  // keep every realisation's own results too (results::each)
  // Instants (each within 0..steps, in any order) whose joint distribution
  // is kept: results::snapshot(t), for an ensemble the mean. The numbers
  // are the same bits as without them.
  std::vector<int> snapshots;
  // With one realisation: called on the walk's thread as each snapshot
  // instant's joint distribution is complete, in increasing t, with what
  // results::snapshot(t) will give; P is valid during the call only. The
  // program writes each snapshot's file from here while the walk goes on,
  // and each walker's distribution from marginals_taken.
  std::function<void(int t, std::span<const double> P)> snapshot_taken;
  // Keep the state's amplitudes at every snapshot instant and at the last
  // (results::state); one realisation only: with more, run() throws
  // std::invalid_argument.
  bool states = false;
  // Record each walker's distribution at every instant and the probability
  // that both are on one site (results::P_x, P_y, coincidence, and the files
  // of write_results(..., marginals)); without it those are empty.
  bool marginals = false;
  // With one realisation and marginals: called on the walk's thread as each
  // instant is recorded, in increasing t from 0, with that instant's rows of
  // results::P_x and P_y ((2N + 1) entries each), valid during the call only.
  std::function<void(int t, std::span<const double> P_x, std::span<const double> P_y)>
      marginals_taken;
  // What those two callbacks keep of what they are handed while the walk
  // goes on, in bytes: the walk's memory check counts it.
  std::uint64_t handed_over_bytes = 0;
  // Print the "step = t" line of every instant on standard output, as the
  // program does (one realisation only).
  bool console = false;
  // Called just before (true) and after (false) each such line, e.g. to take
  // a progress bar off the terminal while it is printed.
  std::function<void(int instant, bool before)> console_line;
  // Where the notes of the run go (the walkers found on the targets with
  // certainty); nullptr: nowhere.
  std::FILE* notes = stderr;
};

// What a run recorded. Cheap to copy: copies share the recorded numbers.
class results {
 public:
  int N() const;
  int instants() const;   // steps + 1
  unsigned seed() const;  // of the first realisation
  int realisations() const;
  const std::vector<unsigned>& seeds() const;  // of every realisation, in order
  double total_probability() const;  // of the final state (its mean over the realisations)
  // The names of the per-step series of the result files ("S_c", "mean_x",
  // "mean_dist", ...), in the order the files are written.
  std::vector<std::string> series_names() const;
  // The series of that name, instants entries; throws std::out_of_range for
  // an unknown one.
  std::span<const double> series(const std::string& name) const;
  // The standard error of that series' mean over the realisations (their
  // sample standard deviation over sqrt R); throws std::logic_error for one
  // realisation.
  std::span<const double> standard_error(const std::string& name) const;
  // The joint position distribution of the last instant and its time
  // average, (2N + 1)^2 entries, walker 1's position the major index:
  // P[(i + N) (2N + 1) + (j + N)].
  std::span<const double> P() const;
  std::span<const double> P_av() const;
  // Each walker's position distribution at every instant, instants x (2N + 1)
  // entries, the instant the major index: P_x[t (2N + 1) + (i + N)] for
  // walker 1, P_y likewise for walker 2; and the coincidence probability
  // sum_i P(i, i) of every instant, instants entries (for an ensemble, their
  // means).
  std::span<const double> P_x() const;
  std::span<const double> P_y() const;
  std::span<const double> coincidence() const;
  // The snapshot instants, increasing, and the joint distribution of one of
  // them, laid out as P(); snapshot throws std::out_of_range for an instant
  // that is not one.
  const std::vector<int>& snapshot_times() const;
  std::span<const double> snapshot(int t) const;
  // The instants whose state was kept (run_options::states), increasing, and
  // the state of one of them: 4 (2N + 1)^2 amplitudes, node by node, the
  // node's four coin amplitudes together: state(t)[4 ((i + N) (2N + 1) +
  // (j + N)) + 2 c1 + c2]. state throws std::out_of_range for another instant.
  const std::vector<int>& state_times() const;
  std::span<const std::complex<double>> state(int t) const;
  // Every realisation's own results, in order, when run_options::keep_each
  // asked for them (else empty).
  const std::vector<results>& each() const;
  // The parameter text of the walk that made these results (parameter_text(w)),
  // none for a walk with an initial_state, which has none.
  const std::optional<std::string>& parameter_text() const;

  struct data;  // the library's own

 private:
  explicit results(std::shared_ptr<const data> d) : data_(std::move(d)) {}
  friend results run(const walk& w, const run_options& options);
  friend bool write_results(const results& r, const std::string& folder,
                            const std::function<bool()>& stop, bool marginals);
  friend bool draw_pictures(const results& r, const std::string& folder,
                            const std::function<bool()>& stop, bool marginals);
  std::shared_ptr<const data> data_;
};


// Runs the walk; throws invalid_walk when it is not a valid walk (the same
// message as for its parameter file, named "walk").
results run(const walk& w, const run_options& options = {});

// Results as bytes and back, bit for bit: everything they hold (the
// realisations' own results, kept states and parameter text too), for a
// process of the same build on a machine of the same byte order to read.
// results_of_bytes throws std::runtime_error for bytes that are not results
// as results_bytes writes them.
std::vector<char> results_bytes(const results& r);
results results_of_bytes(std::span<const char> bytes);

// Writes the result files of r into folder (made when missing), byte for
// byte as the program writes them under Output/; for an ensemble, the means,
// and under folder/ensemble the standard error of every series ("t value"
// lines, the series files' format) and `seeds`, and, when each realisation
// was kept, its own files under folder/realisation-<r>. The files of each
// folder are written under temporary names beside them
// (.<name>.duowalk-tmp-<host>-<pid>) and flushed to the disk; only when all
// of a folder are complete are they renamed into place. False when a file
// could not be written completely: the reason, naming the file, is printed on
// standard error, and no file of its folder was replaced. stop, when given, is
// asked between the files and between blocks of lines: true ends the writing,
// leaves the folder being written as it was and throws `interrupted`.
// marginals: also Marginal_x and Marginal_y ("t i value" lines, each
// walker's distribution at every instant) and Coincidence_probability (a
// series file) after the others, and for an ensemble the standard error of
// the last under folder/ensemble, as the program's --marginals writes them.
bool write_results(const results& r, const std::string& folder,
                   const std::function<bool()>& stop = {}, bool marginals = false);
// What kept write_results from writing: the path of the file (or folder) and
// the errno value of the first fault.
struct write_fault {
  std::string path;
  int error = 0;
};
// write_results, which on a false return tells the first fault in `fault`.
bool write_results(const results& r, const std::string& folder, const std::function<bool()>& stop,
                   bool marginals, write_fault& fault);
// Shows every result file written into folder through "gnuplot -persistent",
// one window at a time, as record 61 asks; without a screen (neither DISPLAY
// nor WAYLAND_DISPLAY set) a note on standard error instead. stop is asked
// before each window: true throws `interrupted`. marginals: the files
// write_results(..., marginals) adds too, after the others.
void show_results(const results& r, const std::string& folder,
                  const std::function<bool()>& stop = {}, bool marginals = false);
// Draws every result file of folder as folder/png/<title>.png; false on
// failure, which leaves the earlier pictures as they were. The pictures are
// drawn under temporary names and renamed into place once all are drawn.
// stop is asked before and after gnuplot draws them: true throws `interrupted`.
// marginals: also Marginal_x.png and Marginal_y.png, each walker's
// distribution as a space-time heat map (position i across, time t upward,
// the probability as colour), and Coincidence_probability.png, a series.
bool draw_pictures(const results& r, const std::string& folder,
                   const std::function<bool()>& stop = {}, bool marginals = false);

// A coin kind, by the code line::coin gives it.
struct coin_code {
  int code = 0;
  std::string name;
  std::string coin;  // what it builds
};
// Every coin kind, lowest code first, from the table of the kinds the walk
// builds (src/coins/coin_kinds.cpp).
std::vector<coin_code> coin_codes();

// The names of the files write_results writes into a folder for one
// realisation, in the order it writes them: the two distributions, then a
// file per series of results::series_names(), in that order.
std::vector<std::string> result_file_names();

// The version of the library.
const char* version();

}  // namespace duowalk
