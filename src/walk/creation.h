// The creation of a simulation: its lattice, tables, series and states sized
// and made, and the walk of its description set up in them.
#pragma once

#include <cstdint>
#include <string>

#include "base/memory_limits.h"
#include "linalg/qr.h"
#include "model/description.h"
#include "model/walk_checks.h"
#include "walk/simulation.h"

namespace duowalk {

// What a walk needs of memory, in bytes.
struct memory_need {
  std::uint64_t resident = 0;  // what it writes: the pages the machine must hold for it
  std::uint64_t mapped = 0;    // what it maps, zero pages it never writes included: what
                               // it takes of the address space and the data size
};

// The need of a walk of half-width N with `instants` instants, on a lattice
// it fills: its states, distributions, series and tables, with a margin for
// the program itself. With its description d (nullptr: not known yet) it
// adds what d's links and switches ask for: the shift tables that broken
// links write, the reduced density matrices, the spectra's work matrices
// with the `spectra` method, which each of the `threads` threads may hold,
// the instants whose spectra the walk runs ahead of (with threads to spare:
// `queue` at most, 0 for as many as the pipeline takes), and P of a sweep's
// instants.
// The distributions (snapshots) and states a run keeps at chosen instants,
// counted by walk_memory too.
struct kept_arrays {
  long long snapshots = 0, states = 0;
  bool marginals = false;         // each walker's distribution at every instant
  std::uint64_t handed_over = 0;  // bytes a writer behind the walk holds of them
};
kept_arrays kept_arrays_of(const run_settings& s, long long instants);

memory_need walk_memory(long long N, long long instants, const walk* d = nullptr,
                        spectra_mode spectra = spectra_mode::qr, int threads = 1, int queue = 0,
                        const kept_arrays& kept = {});

// What the results of one realisation hold once its walk has ended: every
// series, P and its time average, and the arrays kept.
std::uint64_t result_bytes(long long N, long long instants, const kept_arrays& kept = {});

// The need of an ensemble: `at_once` realisations side by side (each on one
// thread, or one on `threads`), the ensemble's sums and means, and
// `kept_results` realisations' results kept besides (--keep-each).
memory_need ensemble_memory(long long N, long long instants, const walk& d, spectra_mode spectra,
                            int at_once, int threads, const kept_arrays& kept,
                            long long kept_results);

// The limits a need can meet.
enum class memory_bound { none, cap, available, address_space, data, cgroup };

// The tightest limit that `need` does not fit, none when it fits them all:
// the resident need against the cap (0: none), the machine's available
// memory and the cgroup's room, the mapped need against the room that the
// address-space and data-size limits leave. The tightest is the one with
// the least room.
memory_bound limiting_bound(const memory_need& need, const memory_limits& limits,
                            std::uint64_t cap);

// What limit b allows, as a refusal names it: "this machine has 12.3 GiB
// available", "the process's address-space limit (ulimit -v) is 390.6 MiB,
// of which 21.0 MiB is in use", "the cgroup memory limit is ...", ...
std::string bound_text(memory_bound b, const memory_limits& limits, std::uint64_t cap);

// Throws input_error when a lattice of half-width N is beyond int indexing,
// or when `need` (of a walk with `instants` instants) does not fit `limits`
// or the cap (0: none), with both figures and the limit named.
void check_walk_size(long long N, long long instants, const memory_need& need, std::uint64_t cap,
                     const memory_limits& limits);
// The same against this process's limits as they stand.
void check_walk_size(long long N, long long instants, const memory_need& need, std::uint64_t cap);

// The size check of a walk as it is read or built (model/walk_checks.h): of
// its lattice and series alone, then of the whole walk with one thread and
// the spectra method that needs less (the run's own check, when it is set
// up, knows both), against this process's limits and the cap (0: none).
size_check walk_size_check(std::uint64_t cap);

// Sizes ctx for ctx.lat.N and ctx.instants and creates every array, matrix,
// table and state, all zero; checks the size first, before anything is
// allocated: the need of ctx.desc's walk with ctx.options' spectra on the
// threads set, against this process's limits and ctx.options.max_bytes.
void initialize_global_variables(simulation& ctx);

// The walk of ctx.desc set up in ctx: the lattice and every table created,
// the lines closed into cycles, the broken links, coins and ranges of each
// walker's line, the normalised initial state, and the reflecting ends.
void set_up_walk(simulation& ctx);

}  // namespace duowalk
