#include "app/mpi_processes.h"

#include <mpi.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/ensemble.h"
#include "api/realisation_bytes.h"

namespace duowalk {

namespace {

// Rank k to rank 0: its realisations in increasing order, each a message,
// and, when its part ends early, one message saying why.
constexpr int result_tag = 1;
// Rank 0 to every other rank, once: 1 when the run failed (stop), 0 when
// the gathering is done.
constexpr int stop_tag = 2;

// A process that waits tests its request with a pause between tests instead
// of spinning in MPI, leaving its core to the processes still at work
// (mpirun --oversubscribe puts several on one core).
constexpr auto pause = std::chrono::microseconds(200);

void wait_for(MPI_Request& request) {
  for (;;) {
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return;
    std::this_thread::sleep_for(pause);
  }
}

// The largest piece of a message: MPI counts in int.
constexpr std::size_t piece_bytes = std::size_t{1} << 30;

// The realisations r < R with r mod size == rank: rank's share.
int share_of(int rank, int size, int R) { return rank < R ? (R - 1 - rank) / size + 1 : 0; }

// The message of a fault, as the leading rank prints it.
std::string what_of(const std::exception& e) {
  return dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? "out of memory" : e.what();
}

std::string what_of(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return what_of(x);
  } catch (...) {
    return "an unknown fault";
  }
}

// A message from rank k to rank 0: its head (what it is, the realisation,
// the length of its bytes), then the bytes in pieces.
enum message_kind : std::int64_t { realisation = 0, fault = 1, stopped = 2 };
struct message {
  std::int64_t head[3] = {realisation, 0, 0};
  std::vector<char> bytes;
  std::vector<MPI_Request> requests;
};

// Realisation r runs on rank r mod K. A rank other than 0 hands its results
// to a sending thread of its own, which is the only one to call MPI while
// the realisations run: it sends them as they come without waiting for rank 0
// to take them, and watches for rank 0's stop. Rank 0 takes each realisation
// when its turn to be added comes and it has come, on the thread that adds
// it, and goes on with its own realisations while it has not.
class mpi_exchange final : public realisation_exchange {
 public:
  mpi_exchange(MPI_Comm comm, int rank, int size, int R)
      : comm_(comm), rank_(rank), size_(size), R_(R) {
    if (rank_ == 0) {
      taken_.assign(static_cast<std::size_t>(size_), 0);
      over_.assign(static_cast<std::size_t>(size_), false);
      for (int k = 1; k < size_; ++k) over_[k] = share_of(k, size_, R_) == 0;
    } else {
      to_send_ = share_of(rank_, size_, R_);
      stream_over_ = to_send_ == 0;
      MPI_Irecv(&stop_value_, 1, MPI_INT, 0, stop_tag, comm_, &stop_request_);
      sender_ = std::thread([this] { send_loop(); });
    }
  }
  ~mpi_exchange() override {
    if (sender_.joinable()) {
      close();
      sender_.join();
    }
  }

  bool runs_here(int r) const override { return r % size_ == rank_; }
  bool gathers() const override { return rank_ == 0; }

  void send(int r, const results::data& d) override {
    auto m = std::make_unique<message>();
    m->bytes = realisation_bytes(d);
    m->head[0] = realisation;
    m->head[1] = r;
    m->head[2] = static_cast<std::int64_t>(m->bytes.size());
    queue(std::move(m), ++sent_ == to_send_);
  }

  std::shared_ptr<results::data> receive(int r, bool wait) override {
    const int k = r % size_;
    if (!wait) {
      int come = 0;
      MPI_Iprobe(k, result_tag, comm_, &come, MPI_STATUS_IGNORE);
      if (!come) return nullptr;
    }
    message m = take(k);
    if (m.head[0] == realisation && m.head[1] == r) {
      if (++taken_[k] == share_of(k, size_, R_)) over_[k] = true;
      return realisation_from_bytes(m.bytes);
    }
    over_[k] = true;
    const std::string rank = "rank " + std::to_string(k);
    if (m.head[0] == fault)
      throw std::runtime_error(rank + ": " + std::string(m.bytes.begin(), m.bytes.end()));
    if (m.head[0] == stopped)
      throw std::runtime_error(rank + " stopped before realisation " + std::to_string(r));
    throw std::runtime_error(rank + " sent realisation " + std::to_string(m.head[1]) + " where " +
                             std::to_string(r) + " was due");
  }

  bool stop_asked() override { return stop_asked_.load(std::memory_order_relaxed); }

  void finish(std::exception_ptr fault_here) override {
    const bool failed = fault_here != nullptr;
    if (rank_ == 0) {
      // Every other rank learns that the gathering is over, or that it must
      // stop; then every message they still send is taken (and dropped), so
      // that none waits for its messages to arrive.
      notice_ = failed ? 1 : 0;
      std::vector<MPI_Request> notices(static_cast<std::size_t>(size_));
      for (int k = 1; k < size_; ++k)
        MPI_Isend(&notice_, 1, MPI_INT, k, stop_tag, comm_, &notices[k]);
      for (int k = 1; k < size_; ++k)
        while (!over_[k]) {
          const message m = take(k);
          if (m.head[0] != realisation || ++taken_[k] == share_of(k, size_, R_)) over_[k] = true;
        }
      for (int k = 1; k < size_; ++k) wait_for(notices[k]);
    } else {
      // A part that ended early says why: its fault, or that rank 0 stopped it.
      auto m = std::make_unique<message>();
      if (failed && !stop_asked()) {
        const std::string text = what_of(fault_here);
        m->head[0] = fault;
        m->bytes.assign(text.begin(), text.end());
      } else {
        m->head[0] = stopped;
      }
      m->head[2] = static_cast<std::int64_t>(m->bytes.size());
      queue(std::move(m), true);  // dropped when every realisation was sent
      close();
      sender_.join();
      if (!stop_seen_) wait_for(stop_request_);
    }
    int mine = failed ? 1 : 0, any = 0;
    MPI_Request request;
    MPI_Iallreduce(&mine, &any, 1, MPI_INT, MPI_MAX, comm_, &request);
    wait_for(request);
    if (any != 0 && !failed) throw std::runtime_error("duowalk: another rank failed");
  }

 private:
  // Queues m for sending, unless this rank's part has ended; `last` ends it.
  void queue(std::unique_ptr<message> m, bool last) {
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      if (stream_over_) return;
      outbox_.push_back(std::move(m));
      if (last) stream_over_ = true;
    }
    wakeup_.notify_one();
  }

  void close() {
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      closing_ = true;
    }
    wakeup_.notify_one();
  }

  // The sending thread: starts each queued message, tests those under way
  // (which moves their bytes along and frees the ones rank 0 has) and rank
  // 0's notice, until the rank closes and everything has arrived.
  void send_loop() {
    std::list<std::unique_ptr<message>> under_way;
    for (;;) {
      std::deque<std::unique_ptr<message>> now;
      bool closing = false;
      {
        std::unique_lock<std::mutex> lock(queue_mutex_);
        wakeup_.wait_for(lock, pause, [this] { return !outbox_.empty(); });
        now.swap(outbox_);
        closing = closing_;
      }
      for (std::unique_ptr<message>& m : now) {
        start_sending(*m);
        under_way.push_back(std::move(m));
      }
      for (auto it = under_way.begin(); it != under_way.end();) {
        int done = 0;
        MPI_Testall(static_cast<int>((*it)->requests.size()), (*it)->requests.data(), &done,
                    MPI_STATUSES_IGNORE);
        it = done ? under_way.erase(it) : std::next(it);
      }
      if (!stop_seen_) {
        int done = 0;
        MPI_Test(&stop_request_, &done, MPI_STATUS_IGNORE);
        if (done) {
          stop_seen_ = true;
          if (stop_value_ != 0) stop_asked_ = true;
        }
      }
      if (closing && under_way.empty()) return;
    }
  }

  void start_sending(message& m) {
    const std::size_t pieces = (m.bytes.size() + piece_bytes - 1) / piece_bytes;
    m.requests.resize(1 + pieces);
    MPI_Isend(m.head, 3, MPI_INT64_T, 0, result_tag, comm_, &m.requests[0]);
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::size_t at = p * piece_bytes;
      const int n = static_cast<int>(std::min(piece_bytes, m.bytes.size() - at));
      MPI_Isend(m.bytes.data() + at, n, MPI_BYTE, 0, result_tag, comm_, &m.requests[1 + p]);
    }
  }

  // Rank 0: the next message of rank k.
  message take(int k) {
    message m;
    MPI_Request request;
    MPI_Irecv(m.head, 3, MPI_INT64_T, k, result_tag, comm_, &request);
    wait_for(request);
    m.bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, m.head[2])));
    for (std::size_t at = 0; at < m.bytes.size(); at += piece_bytes) {
      const int n = static_cast<int>(std::min(piece_bytes, m.bytes.size() - at));
      MPI_Irecv(m.bytes.data() + at, n, MPI_BYTE, k, result_tag, comm_, &request);
      wait_for(request);
    }
    return m;
  }

  MPI_Comm comm_;
  int rank_, size_, R_;
  // Rank 0: the realisations taken from each rank, and whether its part is over.
  std::vector<int> taken_;
  std::vector<bool> over_;
  int notice_ = 0;
  // The other ranks.
  int to_send_ = 0, sent_ = 0;
  std::mutex queue_mutex_;
  std::condition_variable wakeup_;
  std::deque<std::unique_ptr<message>> outbox_;
  bool stream_over_ = false;  // nothing more is queued
  bool closing_ = false;
  std::thread sender_;
  int stop_value_ = 0;
  MPI_Request stop_request_ = MPI_REQUEST_NULL;
  bool stop_seen_ = false;  // the sending thread's, then (after it ends) the rank's
  std::atomic<bool> stop_asked_ = false;
};

class mpi_group final : public process_group {
 public:
  mpi_group() {
    MPI_Comm_dup(MPI_COMM_WORLD, &comm_);
    MPI_Comm_rank(comm_, &rank_);
    MPI_Comm_size(comm_, &size_);
    threads_ = share_of_cores();
  }
  ~mpi_group() override { MPI_Comm_free(&comm_); }

  int rank() const override { return rank_; }
  int size() const override { return size_; }

  int stop(int status, const std::string& message) override { return meet(true, status, message); }

  std::optional<int> go_on(const walk& w, run_options& options) override {
    const int status = meet(false, 0, {});
    if (status >= 0) return status;
    // Every rank runs rank 0's walk with rank 0's seed, realisations and
    // spectra: a rank given another would add another walk's numbers.
    const std::string text = parameter_text(w);
    std::int64_t lead[5] = {static_cast<std::int64_t>(options.seed.value_or(0)),
                            options.realisations, options.keep_each ? 1 : 0,
                            static_cast<std::int64_t>(options.spectrum),
                            static_cast<std::int64_t>(text.size())};
    const std::int64_t mine[5] = {lead[0], lead[1], lead[2], lead[3], lead[4]};
    broadcast(lead, 5, MPI_INT64_T);
    std::string lead_text =
        rank_ == 0 ? text : std::string(static_cast<std::size_t>(lead[4]), '\0');
    broadcast(lead_text.data(), static_cast<int>(lead_text.size()), MPI_CHAR);
    options.seed = static_cast<unsigned>(lead[0]);
    const bool same =
        lead_text == text && lead[1] == mine[1] && lead[2] == mine[2] && lead[3] == mine[3];
    int odd = same ? 0 : size_ - rank_, first_odd = 0;  // the lowest rank that differs
    MPI_Request request;
    MPI_Iallreduce(&odd, &first_odd, 1, MPI_INT, MPI_MAX, comm_, &request);
    wait_for(request);
    if (first_odd == 0) return std::nullopt;
    if (size_ - first_odd == rank_) {
      std::fflush(stdout);
      std::fprintf(stderr,
                   "duowalk: rank %d was given another walk or other options (--realisations, "
                   "--keep-each, --spectra) than rank 0: every rank must run the same command\n",
                   rank_);
    }
    return 2;
  }

  int realisations_here(int R) const override { return share_of(rank_, size_, R); }

  std::optional<results> run(const walk& w, const run_options& options) override {
    run_options mine = options;
    if (mine.threads == 0) mine.threads = threads_;
    mpi_exchange exchange(comm_, rank_, size_, options.realisations);
    return run_spread(w, mine, exchange);
  }

  int failed(const std::exception& e) override {
    if (leads()) {
      std::fflush(stdout);
      std::fprintf(stderr, "duowalk: error: %s\n", what_of(e).c_str());
    }
    return 1;
  }

  int end(int status) override {
    int worst = 0;
    MPI_Request request;
    MPI_Iallreduce(&status, &worst, 1, MPI_INT, MPI_MAX, comm_, &request);
    wait_for(request);
    return worst;
  }

 private:
  // The first point the ranks meet at: -1 when every rank goes on, else the
  // worst status; the lowest rank that fails prints its message.
  int meet(bool stops, int status, const std::string& message) {
    int mine[3] = {stops ? 1 : 0, status, status != 0 ? size_ - rank_ : 0}, all[3] = {0, 0, 0};
    MPI_Request request;
    MPI_Iallreduce(mine, all, 3, MPI_INT, MPI_MAX, comm_, &request);
    wait_for(request);
    if (all[0] == 0) return -1;
    if (all[2] != 0 && size_ - all[2] == rank_ && !message.empty()) {
      std::fflush(stdout);
      std::fputs(message.c_str(), stderr);
    }
    return all[1];
  }

  void broadcast(void* data, int count, MPI_Datatype type) {
    MPI_Request request;
    MPI_Ibcast(data, count, type, 0, comm_, &request);
    wait_for(request);
  }

  // Threads for a rank that --threads does not set: the cores it may run on,
  // shared with the ranks of this machine that may run on the same ones
  // (mpirun binds each rank to a core or two for a few ranks, and to none
  // when it oversubscribes).
  int share_of_cores() const {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    MPI_Comm machine;
    MPI_Comm_split_type(comm_, MPI_COMM_TYPE_SHARED, rank_, MPI_INFO_NULL, &machine);
    int here = 1;
    MPI_Comm_size(machine, &here);
    std::vector<cpu_set_t> all(static_cast<std::size_t>(here));
    MPI_Allgather(&cores, sizeof cores, MPI_BYTE, all.data(), sizeof cores, MPI_BYTE, machine);
    MPI_Comm_free(&machine);
    int sharing = 0;
    for (cpu_set_t& c : all) sharing += CPU_EQUAL(&c, &cores) ? 1 : 0;
    return std::max(1, CPU_COUNT(&cores) / std::max(1, sharing));
  }

  MPI_Comm comm_ = MPI_COMM_NULL;
  int rank_ = 0, size_ = 1, threads_ = 1;
};

// Whether a launcher started this program: Open MPI's mpirun, or one that
// speaks PMI or PMIx (MPICH's mpiexec, Slurm's srun).
bool started_by_launcher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
    if (std::getenv(name) != nullptr) return true;
  return false;
}

}  // namespace

std::unique_ptr<process_group> join_mpi_job(int& argc, char**& argv) {
  if (!started_by_launcher()) return nullptr;
  int provided = MPI_THREAD_SINGLE;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
  if (provided < MPI_THREAD_SERIALIZED) {
    std::fprintf(stderr,
                 "duowalk: error: this MPI library lets one thread alone call it; duowalk needs "
                 "MPI_THREAD_SERIALIZED\n");
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  return std::make_unique<mpi_group>();
}

void leave_mpi_job() { MPI_Finalize(); }

}  // namespace duowalk
