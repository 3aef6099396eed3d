// The spectral observables of the instants, worked out while the walk goes
// on. An instant's spectra (S_x, S_y, E_f's conditional states, the
// discord's outcomes) feed nothing that comes after it: each instant's
// state is held as it is, its pieces go to a team of threads of their own,
// and the walk runs ahead on the other buffer. A held state's buffer is
// handed back once it is packed; the walk takes a fresh one meanwhile (two
// more than its own at most) and waits only when those are held too. At
// most `capacity` instants are held at once, as the run's memory check
// allows. Each piece writes its own slot and
// the slots are summed in a fixed order, so the results are those of one
// thread doing the instants one after the other.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "walk/simulation.h"

namespace duowalk {

// Whether the walk of d has spectra that read the state beyond its coin
// (S_x, S_y, E_f, the discord), which go through the pipeline.
bool spectra_read_the_state(const walk& d);

// The most instants the pipeline holds at once beside the walk's own two
// buffers, for `threads` threads.
int pipeline_capacity(int threads);

struct instant_job;

class spectra_pipeline {
 public:
  // `workers` threads of its own (0: every instant is worked out at once on
  // the calling thread), holding at most `capacity` instants.
  spectra_pipeline(simulation& ctx, int workers, int capacity);
  ~spectra_pipeline();  // drops what is queued and waits for what runs
  spectra_pipeline(const spectra_pipeline&) = delete;
  spectra_pipeline& operator=(const spectra_pipeline&) = delete;

  // Instant t of the state s, whose rho_c, S_c and H_c are recorded: its
  // spectra are queued (or worked out now, without workers). s's amplitudes
  // must stay as they are until the walk hands its buffer over (below).
  void submit(int t, state& s);
  // Before a step writes into buf: where buf holds an instant still being
  // worked on, buf takes a free buffer instead.
  void free_spare(state& buf);
  // Before a step writes into s, the state it steps from: waits until no
  // instant reads it any more.
  void wait_until_unread(const state& s);
  // Waits for every instant.
  void finish();
  // Instants 0 .. done_instants() - 1 are complete.
  int done_instants();

 private:
  struct task {
    instant_job* job;
    int kind;  // see pipeline.cpp
    int index;
  };
  void work();
  void run(const task& tk);
  void queue_pieces(instant_job& job);
  void piece_done(instant_job& job);
  void finish_job(instant_job& job);
  void rethrow_failure();
  instant_job* reading(const complex* amp) const;  // the instant still to pack from amp, if any

  simulation& ctx_;
  const int capacity_;
  std::mutex mutex_;
  std::condition_variable work_ready_, job_done_;
  std::deque<task> packs_;  // taken first: each holds a buffer the walk may need
  std::deque<task> ready_;
  std::vector<std::unique_ptr<instant_job>> jobs_;  // in flight, by instant
  std::vector<amplitudes> free_;  // buffers handed back, each with no instant on it
  std::vector<reach_box> free_reach_;
  int extra_buffers_ = 0;
  int done_ = 0;                // instants before this are complete
  std::vector<char> complete_;  // by instant
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> workers_;
};

}  // namespace duowalk
