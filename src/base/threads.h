// Thread count of the node loops. Every parallel loop splits its work into
// fixed blocks and combines them in a fixed order, so results never depend on
// the number of threads.
#pragma once

#include <vector>

namespace duowalk {

// Lattices narrower than this run their loops on one thread: the work of a
// row is too small to pay for waking the others.
inline constexpr int parallel_min_sites = 48;

// Sets the number of threads of the parallel loops (0: default_threads()).
void set_thread_count(int threads);
// The number of threads set: 1 on a thread that keeps its loops to itself.
int thread_count();
// Keeps every loop started from the calling thread on that thread, and its
// calls into libraries built on the thread library too: a thread that is one
// of many working side by side on pieces of their own.
void keep_loops_on_this_thread();
// Whether the caller is inside a parallel region of the thread library.
bool in_parallel_region();
// Threads for a loop of `tasks` independent pieces: one when there is only
// one piece, else as many as there are pieces, up to the number set, and
// never fewer than a loop of this run has had before. The thread library
// ends the threads that a smaller team leaves idle and starts new ones for
// the next larger team, and a new thread may start on the core of the thread
// that made it and stall the walk for a whole scheduler slice: a team that
// only grows starts each thread once. Threads a loop has no piece for only
// pass its barrier.
int threads_for(int tasks);

// Threads for a loop of `tasks` pieces over something of `size` rows or
// columns, worth sharing only while each thread has at least `least` of
// them: threads_for(tasks) limited to size / least, and one thread where the
// team the loops share already is larger than that (its barriers would cost
// more than the work they share).
int threads_for_size(int tasks, int size, int least);

// The largest team the loops have had since the count was set (1 before
// any). The result files are written by that many threads: starting new
// ones for a few milliseconds of formatting costs more than they save.
int started_team();

// A node loop shares out whole rows. It asks for a team of one thread per
// this many nodes: a walk's team is the one its largest instant asks for.
inline constexpr long nodes_per_thread = 8192;
// A smaller loop still shares the team started already while each of its
// threads gets at least this many nodes (tens of microseconds of work, more
// than waking the team and waiting for it costs), and else runs on one
// thread: a team that only grows is never cut down for it.
inline constexpr long least_nodes_per_thread = 1024;

// Threads for a loop over `rows` rows of `nodes` nodes in all.
int threads_for_nodes(int rows, long nodes);
// Starts the team of threads that a node loop over `rows` rows of `nodes`
// nodes would take (threads_for_nodes), in an empty parallel region, so that
// threads are started while nothing else runs rather than in the middle of
// the walk, where a new thread can hold up the walk's own core.
void start_threads(int rows, long nodes);
// The processors the process may run on (its CPU affinity).
int hardware_threads();
// Threads the machine's other work keeps busy now: runnable threads other
// than the caller, as the system counts them at this moment and over the
// last minute, the lesser.
int others_running();
// The threads a run takes when none are asked for: a processor of those the
// process may use for each thread, less those other work keeps busy, at
// least one. A team larger than the free processors waits at every barrier
// for its threads that wait for a processor.
int default_threads();

// The first rows of `runs` runs of consecutive rows over n1 rows (and n1
// after the last), one run per thread: where each thread's seconds per row
// in the pass before are known, its run's length goes as its speed then
// (within 4 times the mean either way), less the rows its other work of the
// pass before (extra_seconds, if given) would have taken, so that the
// threads finish together although the cores of a shared machine differ in
// speed and a thread keeps its core; else, or where a run would come out
// shorter than `least` rows, equal runs. Timings decide only who makes which
// rows, never a number.
std::vector<int> runs_by_speed(const std::vector<double>& seconds_per_row, int n1, int runs,
                               int least, const std::vector<double>& extra_seconds = {});
// Within a parallel region: this thread's number and the number of threads
// (0 and 1 outside one, or without OpenMP).
int thread_index();
int team_size();

}  // namespace duowalk
