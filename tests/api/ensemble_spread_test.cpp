// An ensemble spread over several processes, each played here by a thread
// with an exchange that passes realisations as the bytes MPI would carry:
// the gathering process must get the same bits as run() in one process, and
// a fault in one process must reach the others instead of leaving them
// waiting.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/ensemble.h"
#include "api/realisation_bytes.h"
#include "model/observables.h"
#include "support/same_bits.h"

namespace duowalk {
namespace {

using testing::same;

// Each walker on its own line, with random broken links and random coins
// at impurities, and every entropy on.
walk disordered_walk() {
  walk w;
  w.N = 5;
  w.steps = 8;
  w.different_line = line_mode::separate;
  w.walker1.link_rate = 0.2;
  w.walker1.impurity_rate = 0.3;
  w.walker2.link_rate = 0.1;
  w.walker2.impurity_rate = 0.15;
  w.S_x = w.S_y = w.Iv_xy = w.discord = w.E_f = true;
  return w;
}

// The messages between the processes of one run: what each process sent
// (a realisation's bytes, or a fault's text with realisation -1), and
// whether the gathering one asked the others to stop.
struct wires {
  explicit wires(int processes) : from(static_cast<std::size_t>(processes)) {}
  std::mutex m;
  std::condition_variable arrived;
  std::vector<std::deque<std::pair<int, std::vector<char>>>> from;
  std::atomic<bool> stop = false;

  void put(int process, int r, std::vector<char> bytes) {
    {
      std::lock_guard<std::mutex> lock(m);
      from[process].emplace_back(r, std::move(bytes));
    }
    arrived.notify_all();
  }
  bool ready(int process) {
    std::lock_guard<std::mutex> lock(m);
    return !from[process].empty();
  }
  std::pair<int, std::vector<char>> take(int process) {
    std::unique_lock<std::mutex> lock(m);
    arrived.wait(lock, [&] { return !from[process].empty(); });
    auto next = std::move(from[process].front());
    from[process].pop_front();
    return next;
  }
};

// Realisation r runs in process r mod K; process 0 gathers. `fail_at`: the
// realisation whose sending fails in this process.
class loopback final : public realisation_exchange {
 public:
  loopback(wires& w, int process, int processes, int fail_at = -1)
      : w_(w), process_(process), processes_(processes), fail_at_(fail_at) {}
  bool runs_here(int r) const override { return r % processes_ == process_; }
  bool gathers() const override { return process_ == 0; }
  void send(int r, const results::data& d) override {
    if (r == fail_at_) throw std::runtime_error("the disk is on fire");
    w_.put(process_, r, realisation_bytes(d));
  }
  std::shared_ptr<results::data> receive(int r, bool wait) override {
    if (!wait && !w_.ready(r % processes_)) return nullptr;
    auto [sent, bytes] = w_.take(r % processes_);
    if (sent < 0) throw std::runtime_error(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(sent, r);
    return realisation_from_bytes(bytes);
  }
  bool stop_asked() override { return w_.stop; }
  void finish(std::exception_ptr fault) override {
    if (!fault) return;
    if (process_ == 0) {
      w_.stop = true;
      return;
    }
    try {
      std::rethrow_exception(fault);
    } catch (const std::exception& e) {
      const std::string text = "process " + std::to_string(process_) + ": " + e.what();
      w_.put(process_, -1, std::vector<char>(text.begin(), text.end()));
    }
  }

 private:
  wires& w_;
  int process_, processes_, fail_at_;
};

// Each process's outcome: its results, or the message it failed with.
struct outcome {
  std::optional<results> r;
  std::string fault;
};

std::vector<outcome> run_in_processes(const walk& w, const run_options& o, int processes,
                                      int failing = -1, int fail_at = -1) {
  wires shared(processes);
  std::vector<outcome> out(static_cast<std::size_t>(processes));
  std::vector<std::thread> threads;
  for (int p = 0; p < processes; ++p)
    threads.emplace_back([&, p] {
      loopback here(shared, p, processes, p == failing ? fail_at : -1);
      try {
        out[p].r = run_spread(w, o, here);
      } catch (const std::exception& e) {
        out[p].fault = e.what();
      }
    });
  for (std::thread& t : threads) t.join();
  return out;
}

void expect_same(const results& a, const results& b) {
  ASSERT_EQ(a.realisations(), b.realisations());
  EXPECT_EQ(a.seeds(), b.seeds());
  for (const std::string& name : a.series_names()) {
    EXPECT_TRUE(same(a.series(name), b.series(name))) << name;
    if (a.realisations() > 1) {
      EXPECT_TRUE(same(a.standard_error(name), b.standard_error(name))) << name;
    }
  }
  EXPECT_TRUE(same(a.P(), b.P()));
  EXPECT_TRUE(same(a.P_av(), b.P_av()));
  EXPECT_TRUE(same(a.P_x(), b.P_x()));
  EXPECT_TRUE(same(a.P_y(), b.P_y()));
  EXPECT_TRUE(same(a.coincidence(), b.coincidence()));
  const double pa = a.total_probability(), pb = b.total_probability();
  EXPECT_EQ(std::memcmp(&pa, &pb, sizeof(double)), 0);
}

TEST(EnsembleSpread, GathersTheBitsOfOneProcessForEveryNumberOfProcesses) {
  run_options o;
  o.seed = 41;
  o.realisations = 7;
  o.keep_each = true;
  o.threads = 2;
  const results alone = run(disordered_walk(), o);
  // The disorder differs between realisations, so a process that ran the
  // wrong seed or a realisation added twice would show.
  ASSERT_FALSE(same(alone.each()[0].series("mean_x"), alone.each()[1].series("mean_x")));
  for (int processes : {1, 2, 3, 4, 9}) {
    SCOPED_TRACE(processes);
    o.threads = processes % 2 + 1;
    const std::vector<outcome> out = run_in_processes(disordered_walk(), o, processes);
    ASSERT_TRUE(out[0].r) << out[0].fault;
    expect_same(*out[0].r, alone);
    ASSERT_EQ(out[0].r->each().size(), 7u);
    for (int r = 0; r < 7; ++r) expect_same(out[0].r->each()[r], alone.each()[r]);
    for (int p = 1; p < processes; ++p) {
      EXPECT_FALSE(out[p].r) << p;
      EXPECT_EQ(out[p].fault, "") << p;
    }
  }
}

TEST(EnsembleSpread, OneRealisationRunsOnTheGatheringProcess) {
  run_options o;
  o.seed = 3;
  const results alone = run(disordered_walk(), o);
  const std::vector<outcome> out = run_in_processes(disordered_walk(), o, 3);
  ASSERT_TRUE(out[0].r) << out[0].fault;
  expect_same(*out[0].r, alone);
  EXPECT_FALSE(out[1].r);
}

TEST(EnsembleSpread, AFaultInOneProcessReachesTheGatheringOne) {
  run_options o;
  o.seed = 41;
  o.realisations = 9;
  o.threads = 1;
  // Process 1 runs realisations 1, 4 and 7 and fails to send 4.
  const std::vector<outcome> out = run_in_processes(disordered_walk(), o, 3, 1, 4);
  EXPECT_FALSE(out[0].r);
  EXPECT_EQ(out[0].fault, "process 1: the disk is on fire");
  EXPECT_EQ(out[1].fault, "the disk is on fire");
}

TEST(EnsembleSpread, ARealisationOfAnotherSeedIsRefused) {
  run_options o;
  o.seed = 41;
  o.realisations = 4;
  run_options other = o;
  other.seed = 42;
  wires shared(2);
  std::string fault;
  std::thread second([&] {
    loopback there(shared, 1, 2);
    try {
      run_spread(disordered_walk(), other, there);
    } catch (const std::exception&) {
    }
  });
  loopback here(shared, 0, 2);
  try {
    run_spread(disordered_walk(), o, here);
  } catch (const std::exception& e) {
    fault = e.what();
  }
  second.join();
  EXPECT_NE(fault.find("realisation 1 came from another process with another walk or seed"),
            std::string::npos)
      << fault;
}

// A realisation made up number by number, with bit patterns that a
// conversion through text or float would change.
std::shared_ptr<results::data> made_up_realisation() {
  auto d = std::make_shared<results::data>();
  d->lat = make_lattice(2);
  d->instants = 4;
  d->seeds = {4000000000u};
  d->total_probability = 0.1 + 0.2;
  d->series.certain_hit_instant = 3;
  double v = 1.0;
  for (const observable& o : observables) {
    std::vector<double>& s = d->series.*o.values;
    for (int t = 0; t < d->instants; ++t) s.push_back(v /= 3.0);
  }
  for (const marginal_result& m : marginal_results) {
    std::vector<double>& s = d->series.*m.values;
    for (int e = 0; e < d->instants * (m.per_position ? d->lat.Nodes1D : 1); ++e)
      s.push_back(v /= 3.0);
  }
  d->series.S_c[1] = -0.0;
  d->series.H_c[2] = std::numeric_limits<double>::denorm_min();
  d->series.E_f[3] = std::numeric_limits<double>::quiet_NaN();
  for (int n = 0; n < d->lat.Nodes; ++n) {
    d->P_av.push_back(std::sqrt(n + 0.5));
    d->P.push_back(1.0 / (n + 7));
  }
  return d;
}

TEST(RealisationBytes, CarryEveryNumberBitForBit) {
  const std::shared_ptr<results::data> d = made_up_realisation();
  d->series.snapshot_times = {1, 3};
  for (int n = 0; n < 2 * d->lat.Nodes; ++n) d->series.snapshots.push_back(1.0 / (n + 3));
  const std::shared_ptr<results::data> back = realisation_from_bytes(realisation_bytes(*d));
  EXPECT_EQ(back->series.snapshot_times, d->series.snapshot_times);
  EXPECT_TRUE(same(back->series.snapshots, d->series.snapshots));
  EXPECT_EQ(back->lat.N, 2);
  EXPECT_EQ(back->lat.Nodes, 25);
  EXPECT_EQ(back->instants, 4);
  EXPECT_EQ(back->seeds, d->seeds);
  EXPECT_EQ(back->series.certain_hit_instant, 3);
  EXPECT_EQ(std::memcmp(&back->total_probability, &d->total_probability, sizeof(double)), 0);
  for (const observable& o : observables)
    EXPECT_TRUE(same(back->series.*o.values, d->series.*o.values)) << o.name;
  for (const marginal_result& m : marginal_results)
    EXPECT_TRUE(same(back->series.*m.values, d->series.*m.values)) << m.name;
  EXPECT_TRUE(same(back->P_av, d->P_av));
  EXPECT_TRUE(same(back->P, d->P));
}

TEST(RealisationBytes, RefuseBytesCutShortLongerOrOfAnotherFormat) {
  const std::vector<char> bytes = realisation_bytes(*made_up_realisation());
  for (std::size_t n : {std::size_t{0}, std::size_t{7}, std::size_t{40}, bytes.size() - 1})
    EXPECT_THROW(realisation_from_bytes(std::span<const char>(bytes.data(), n)), std::runtime_error)
        << n;
  std::vector<char> longer = bytes;
  longer.push_back('\0');
  EXPECT_THROW(realisation_from_bytes(longer), std::runtime_error);
  std::vector<char> other = bytes;
  other[7] = '0';  // the format's version
  EXPECT_THROW(realisation_from_bytes(other), std::runtime_error);
  // P_av cut to 24 of the lattice's 25 nodes, the bytes kept consistent.
  auto d = made_up_realisation();
  d->P_av.pop_back();
  EXPECT_THROW(realisation_from_bytes(realisation_bytes(*d)), std::runtime_error);
  // Walker 2's marginal one position short.
  d = made_up_realisation();
  d->series.P_y.pop_back();
  EXPECT_THROW(realisation_from_bytes(realisation_bytes(*d)), std::runtime_error);
}

}  // namespace
}  // namespace duowalk
