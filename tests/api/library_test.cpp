// The public library as a caller uses it: walks built in code, read from and
// written as parameter files, run with options, their results as arrays and
// as the program's result files.
#include "duowalk/duowalk.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "io/staged_files.h"
#include "model/observables.h"
#include "support/param_file.h"
#include "walk/creation.h"
#include "support/result_folders.h"
#include "support/same_bits.h"

namespace duowalk {
namespace {

using testing::make_temp_dir;
using testing::read_file;
using testing::write_file;

// A single walker's Hadamard walk on the line, written out literally: the
// coin [[1, 1], [1, -1]] / sqrt 2, component 0 moving toward +1.
std::vector<double> hadamard_line(int N, int steps, std::complex<double> c0,
                                  std::complex<double> c1) {
  const int n = 2 * N + 1;
  std::vector<std::complex<double>> a(2 * n), b(2 * n);
  a[2 * N] = c0;
  a[2 * N + 1] = c1;
  const double h = 1.0 / std::sqrt(2.0);
  for (int t = 0; t < steps; ++t) {
    std::fill(b.begin(), b.end(), 0.0);
    for (int x = 0; x < n; ++x) {
      const std::complex<double> u = h * (a[2 * x] + a[2 * x + 1]);
      const std::complex<double> d = h * (a[2 * x] - a[2 * x + 1]);
      b[2 * ((x + 1) % n)] += u;
      b[2 * ((x + n - 1) % n) + 1] += d;
    }
    a.swap(b);
  }
  std::vector<double> p(n);
  for (int x = 0; x < n; ++x) p[x] = std::norm(a[2 * x]) + std::norm(a[2 * x + 1]);
  return p;
}

using testing::same;

// Two independent walkers, each in the symmetric coin state (|0> + i|1>)/sqrt 2.
walk independent_hadamard(int N, int steps) {
  walk w;
  w.N = N;
  w.steps = steps;
  w.points = {{0, 0, 0, 0.5, 0.0}, {0, 0, 1, 0.0, 0.5}, {0, 0, 2, 0.0, 0.5}, {0, 0, 3, -0.5, 0.0}};
  return w;
}

// A walk with every feature: separate lines, random and fixed broken links,
// random, per-step and position-range coins, impurities, walls, targets and
// every observable.
walk busy_walk() {
  walk w;
  w.N = 4;
  w.steps = 9;
  w.points = {{-1, 1, 0, 0.3, 0.1}, {0, 1, 3, -0.2, 0.4}, {1, -1, 2, 0.5, -0.25}};
  w.different_line = line_mode::separate;
  w.walker1.coin = static_cast<coin_kind>(3);
  w.walker1.link_rate = 0.2;
  w.walker1.broken_links = {2};
  w.walker1.range_coins = {{-1, {0.1, 0.7, 0.0, 0.3, 0.2, 0.5}}};
  w.walker1.impurity_rate = 0.1;
  w.walker2.per_step_coin = true;
  w.walker2.per_step_bounds = {0.0, 1.5707963267948966, 0.0, 0.5, 0.0, 0.25};
  w.walker2.walls = true;
  w.targets = {{1, -1}, {0, 0}};
  w.hitting = hitting_mode::first_passage_with_hitting_times;
  w.S_x = w.S_y = w.Iv_xy = w.discord = w.E_f = true;
  return w;
}

TEST(Library, AWalkBuiltInCodeRunsAsTwoIndependentHadamardWalkers) {
  const int N = 12, steps = 10;
  run_options o;
  o.seed = 1;
  const results r = run(independent_hadamard(N, steps), o);
  ASSERT_EQ(r.instants(), steps + 1);
  const int n = 2 * N + 1;
  ASSERT_EQ(r.P().size(), static_cast<std::size_t>(n * n));
  const double h = std::sqrt(0.5);
  const std::vector<double> p = hadamard_line(N, steps, {h, 0.0}, {0.0, h});
  double total = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      EXPECT_NEAR(r.P()[i * n + j], p[i] * p[j], 1e-14) << i - N << ", " << j - N;
      total += r.P()[i * n + j];
    }
  EXPECT_NEAR(total, 1.0, 1e-12);
  EXPECT_NEAR(r.total_probability(), 1.0, 1e-12);
  // A product state stays a product and a symmetric start stays symmetric.
  for (const char* name : {"I_xy", "xy_cov", "mean_x", "mean_y"})
    for (double v : r.series(name)) EXPECT_NEAR(v, 0.0, 1e-12) << name;
  EXPECT_THROW(r.series("no such series"), std::out_of_range);
}

// Walker 1 in (|0> + i|1>)/sqrt 2 and walker 2 in |0>, a product state: the
// joint distribution is the product of the two single walks at every
// instant, so each walker's distribution is its own Hadamard walk's and the
// coincidence is sum_i p1(i) p2(i). The same bits on one thread and on four.
TEST(Library, MarginalsAndCoincidenceOfTwoIndependentHadamardWalkers) {
  const int N = 30, steps = 20, n = 2 * N + 1;  // wide enough for the rows to be shared out
  const double h = std::sqrt(0.5);
  walk w;
  w.N = N;
  w.steps = steps;
  w.points = {{0, 0, 0, h, 0.0}, {0, 0, 2, 0.0, h}};
  std::optional<results> first;
  for (const int threads : {1, 4}) {
    run_options o;
    o.marginals = true;
    o.seed = 1;
    o.threads = threads;
    const results r = run(w, o);
    ASSERT_EQ(r.P_x().size(), static_cast<std::size_t>((steps + 1) * n));
    ASSERT_EQ(r.P_y().size(), static_cast<std::size_t>((steps + 1) * n));
    ASSERT_EQ(r.coincidence().size(), static_cast<std::size_t>(steps + 1));
    for (int t = 0; t <= steps; ++t) {
      const std::vector<double> p1 = hadamard_line(N, t, {h, 0.0}, {0.0, h});
      const std::vector<double> p2 = hadamard_line(N, t, {1.0, 0.0}, {0.0, 0.0});
      double meet = 0;
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(r.P_x()[t * n + i], p1[i], 1e-14) << "t " << t << ", i " << i - N;
        EXPECT_NEAR(r.P_y()[t * n + i], p2[i], 1e-14) << "t " << t << ", i " << i - N;
        meet += p1[i] * p2[i];
      }
      EXPECT_NEAR(r.coincidence()[t], meet, 1e-14) << "t " << t;
    }
    if (!first) {
      first = r;
      continue;
    }
    EXPECT_TRUE(same(r.P_x(), first->P_x()));
    EXPECT_TRUE(same(r.P_y(), first->P_y()));
    EXPECT_TRUE(same(r.coincidence(), first->coincidence()));
  }
}

// Each walker's distribution sums to the probability of the instant: 1 for
// the busy walk (its first passage renormalises what the targets leave), 1
// and then 0 for the zero coin, which loses everything in the first step.
// The last instant's are the sums of P over its rows and its columns, the
// coincidence the sum over its diagonal.
TEST(Library, MarginalsSumToTheProbabilityOfEveryInstant) {
  walk zero = busy_walk();
  zero.walker1.coin = static_cast<coin_kind>(2);
  zero.walker1.range_coins = {};
  for (const auto& [w, lost] : {std::pair{busy_walk(), false}, {zero, true}}) {
    run_options o;
    o.marginals = true;
    o.seed = 9;
    const results r = run(w, o);
    const int n = 2 * r.N() + 1, last = r.instants() - 1;
    for (int t = 0; t <= last; ++t) {
      double x = 0, y = 0;
      for (int i = 0; i < n; ++i) {
        x += r.P_x()[t * n + i];
        y += r.P_y()[t * n + i];
      }
      const double total = lost && t > 0 ? 0.0 : 1.0;
      EXPECT_NEAR(x, total, 1e-14) << "lost " << lost << ", t " << t;
      EXPECT_NEAR(y, total, 1e-14) << "lost " << lost << ", t " << t;
    }
    double diagonal = 0;
    for (int i = 0; i < n; ++i) {
      double row = 0, column = 0;
      for (int j = 0; j < n; ++j) {
        row += r.P()[i * n + j];
        column += r.P()[j * n + i];
      }
      EXPECT_NEAR(r.P_x()[last * n + i], row, 1e-15) << i;
      EXPECT_NEAR(r.P_y()[last * n + i], column, 1e-15) << i;
      diagonal += r.P()[i * n + i];
    }
    EXPECT_NEAR(r.coincidence()[last], diagonal, 1e-15);
    EXPECT_EQ(diagonal > 0, !lost);
  }
}

TEST(Library, AWalkWrittenAsItsFileReadsBackAndRunsTheSame) {
  const walk w = busy_walk();
  const std::string dir = make_temp_dir();
  write_file(dir + "/parse_file.txt", parameter_text(w));
  const walk back = read_parameters(dir + "/parse_file.txt");
  EXPECT_EQ(parameter_text(back), parameter_text(w));
  run_options o;
  o.seed = 77;
  const results a = run(w, o), b = run(back, o);
  ASSERT_EQ(a.series_names(), testing::series_names());
  for (const std::string& name : a.series_names())
    EXPECT_TRUE(same(a.series(name), b.series(name))) << name;
  EXPECT_TRUE(same(a.P(), b.P()));
  EXPECT_TRUE(same(a.P_av(), b.P_av()));
}

TEST(Library, ResultFilesAreThoseOfTheProgramWithTheSameSeed) {
  const walk w = busy_walk();
  const std::string dir = make_temp_dir();
  write_file(dir + "/parse_file.txt", parameter_text(w));
  const std::string cmd =
      "cd '" + dir + "' && '" DUOWALK_BINARY "' --seed 5 --threads 2 >/dev/null 2>&1 </dev/null";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  run_options o;
  o.seed = 5;
  o.threads = 3;
  const results r = run(w, o);
  ASSERT_TRUE(write_results(r, dir + "/library"));
  ASSERT_EQ(result_file_names(), testing::result_names());
  for (const std::string& title : testing::result_names()) {
    const std::string want = read_file(dir + "/Output/" + title);
    ASSERT_FALSE(want.empty()) << title;
    EXPECT_EQ(read_file(dir + "/library/" + title), want) << title;
  }
}

TEST(Library, InvalidWalksAreRefusedWithTheMessageOfTheirRecord) {
  struct bad {
    const char* what;
    void (*edit)(walk&);
    const char* message;
  } cases[] = {
      {"point off the lattice", [](walk& w) { w.points[0].i = 3; },
       "walk: record 4 (walker-1 position of each initial point): value 3 (number 1 on the line) "
       "is outside -2..2"},
      {"coin index", [](walk& w) { w.points[1].coin = 4; },
       "walk: record 6 (coin index of each initial point): value 4 (number 2 on the line) is "
       "outside 0..3"},
      {"no weight",
       [](walk& w) {
         w.points = {{0, 0, 0, 0.0, 0.0}};
       },
       "walk: record 8 (imaginary part of each initial amplitude): the initial amplitudes"},
      {"negative steps", [](walk& w) { w.steps = -1; },
       "walk: record 2 (number of steps): value -1 is negative"},
      {"broken link off the line", [](walk& w) { w.walker2.broken_links = {7}; },
       "walk: record 33 (positions of walker 2's fixed broken links): value 7"},
      {"target off the lattice",
       [](walk& w) {
         w.targets = {{0, -3}};
       },
       "walk: record 54 (walker-2 position of each target node): value -3"},
      {"lattice too large", [](walk& w) { w.N = 30000; },
       "walk: record 1 (lattice half-width): N = 30000 gives more joint nodes"},
  };
  for (const bad& c : cases) {
    walk w;  // N = 2
    c.edit(w);
    try {
      run(w);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const invalid_walk& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ": " << e.what();
    }
  }
  EXPECT_THROW(read_parameters("/nonexistent/parse_file.txt"), invalid_walk);
}

// What the program warns about in a parameter file, for a walk built in code:
// named "walk", in record order; a walk that is not valid is refused first.
TEST(Library, WarningsOfAWalkInCodeAreThoseOfItsFile) {
  walk w;  // N = 2: links between -1 and 1 break at random
  EXPECT_EQ(warnings(w), std::vector<std::string>{});
  w.walker1.coin = static_cast<coin_kind>(9);
  w.walker1.link_rate = 1.5;
  w.Iv_xy = true;
  EXPECT_EQ(warnings(w),
            (std::vector<std::string>{
                "walk: record 10 (random broken-link rate, walker 1): rate 1.5 is above 1: every "
                "link between positions -1 and 1 breaks at every step",
                "walk: record 13 (coin kind of walker 1 at every position): code 9 is not a coin "
                "kind; it acts as the zero coin: all amplitude at those positions is lost",
                "walk: record 58 (switch: von Neumann mutual information): it is switched on, but "
                "the mutual information is computed only with records 56 and 57 both switched on "
                "(they are 0 and 0): its series are written as zeros"}));
  w.steps = -1;
  EXPECT_THROW(warnings(w), invalid_walk);
}

// The note of a run whose walkers are found on the targets with certainty
// goes where run_options::notes says, nowhere for nullptr; the results are
// the same.
TEST(Library, TheNotesOfARunGoWhereTheOptionsSay) {
  walk w;
  w.N = 1;
  w.hitting = hitting_mode::first_passage;
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j) w.targets.push_back({i, j});  // every node: a certain hit
  char* buf = nullptr;
  std::size_t len = 0;
  run_options o;
  o.seed = 1;
  o.notes = open_memstream(&buf, &len);
  const results noted = run(w, o);
  std::fclose(o.notes);
  EXPECT_EQ(std::string(buf, len),
            "duowalk: note: at instant 2 the walkers were found on the targets with certainty; "
            "the state is empty from then on\n");
  std::free(buf);
  o.notes = nullptr;
  const results quiet = run(w, o);
  EXPECT_TRUE(same(noted.P(), quiet.P()));
  EXPECT_EQ(quiet.total_probability(), 0.0);
}

TEST(Library, SimulationsSideBySideDrawFromTheirOwnStreams) {
  const walk w = busy_walk();
  run_options one, two;
  one.seed = 3;
  two.seed = 4;
  one.threads = two.threads = 1;
  const results alone_one = run(w, one), alone_two = run(w, two);
  ASSERT_FALSE(same(alone_one.P(), alone_two.P()));  // the seeds matter to this walk
  std::optional<results> side_one, side_two;
  std::thread a([&] { side_one = run(w, one); });
  std::thread b([&] { side_two = run(w, two); });
  a.join();
  b.join();
  EXPECT_TRUE(same(side_one->P(), alone_one.P()));
  EXPECT_TRUE(same(side_two->P(), alone_two.P()));
  EXPECT_TRUE(same(side_one->series("E_f"), alone_one.series("E_f")));
  EXPECT_TRUE(same(side_two->series("quantum_discord"), alone_two.series("quantum_discord")));
}

TEST(Library, ProgressReportsEveryInstantAndCanStopTheRun) {
  walk w = independent_hadamard(6, 8);
  std::vector<int> seen;
  run_options o;
  o.progress = [&seen](int done, int instants) {
    EXPECT_EQ(instants, 9);
    seen.push_back(done);
    return true;
  };
  run(w, o);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  o.progress = [](int done, int) { return done < 4; };
  EXPECT_THROW(run(w, o), interrupted);
}

}  // namespace
}  // namespace duowalk

namespace duowalk {
namespace {

// A disordered walk: random broken links on both lines and coin impurities.
walk disordered_walk() {
  walk w = busy_walk();
  w.N = 6;
  w.steps = 12;
  w.walker1.coin = static_cast<coin_kind>(0);
  w.walker1.link_rate = 0.3;
  w.walker2.link_rate = 0.2;
  w.walker2.impurity_rate = 0.25;
  return w;
}

TEST(Ensemble, MeansAndStandardErrorsAreThoseOfTheSeparateRuns) {
  const walk w = disordered_walk();
  const int R = 5;
  run_options o;
  o.seed = 40;
  o.realisations = R;
  o.keep_each = true;
  const results e = run(w, o);
  ASSERT_EQ(e.realisations(), R);
  EXPECT_EQ(e.seeds(), (std::vector<unsigned>{40, 41, 42, 43, 44}));
  std::vector<results> alone;
  for (int r = 0; r < R; ++r) {
    run_options one;
    one.seed = 40 + r;
    alone.push_back(run(w, one));
    EXPECT_TRUE(same(e.each()[r].P(), alone[r].P())) << r;
  }
  for (const std::string& name : e.series_names()) {
    const std::span<const double> mean = e.series(name), error = e.standard_error(name);
    for (int t = 0; t < e.instants(); ++t) {
      double sum = 0, squares = 0;
      for (int r = 0; r < R; ++r) sum += alone[r].series(name)[t];
      const double m = sum / R;
      for (int r = 0; r < R; ++r) squares += std::pow(alone[r].series(name)[t] - m, 2);
      EXPECT_EQ(mean[t], m) << name << " t " << t;
      EXPECT_NEAR(error[t], std::sqrt(squares / (R - 1) / R), 1e-15) << name << " t " << t;
    }
  }
  double total = 0;
  for (std::size_t n = 0; n < e.P().size(); ++n) total += e.P()[n];
  EXPECT_NEAR(total, e.total_probability(), 1e-12);
  // The seeds matter here: some standard error is not zero.
  double largest = 0;
  for (double v : e.standard_error("mean_dist")) largest = std::max(largest, v);
  EXPECT_GT(largest, 1e-3);
}

TEST(Ensemble, FilesAreTheSameForEveryThreadCount) {
  const walk w = disordered_walk();
  const std::string dir = make_temp_dir();
  std::string first;
  for (int threads : {1, 3, 7}) {
    run_options o;
    o.seed = 7;
    o.realisations = 9;
    o.threads = threads;
    const std::string out = dir + "/t" + std::to_string(threads);
    ASSERT_TRUE(write_results(run(w, o), out));
    std::string all;
    for (const std::string& f : testing::series_file_names())
      all += read_file(out + "/" + f) + read_file(out + "/ensemble/" + f);
    for (const std::string& f : testing::node_file_names()) all += read_file(out + "/" + f);
    all += read_file(out + "/ensemble/seeds");
    if (first.empty()) first = all;
    EXPECT_TRUE(all == first) << threads << " threads";
  }
  EXPECT_EQ(read_file(dir + "/t1/ensemble/seeds"), "7\n8\n9\n10\n11\n12\n13\n14\n15\n");
}


// An ensemble's folders (its means, ensemble/, every realisation-<r>/) are
// put in place together: a file that cannot be made in the last folder, or a
// stop at any point of the writing, leaves every folder as it was.
TEST(Ensemble, ItsFoldersArePutInPlaceAllOrNone) {
  const walk w = disordered_walk();
  run_options o;
  o.realisations = 3;
  o.keep_each = true;
  o.seed = 1;
  const results earlier = run(w, o);
  o.seed = 2;
  const results later = run(w, o);
  const std::string dir = make_temp_dir();
  ASSERT_TRUE(write_results(earlier, dir));
  const std::map<std::string, std::string> before = testing::files_under(dir, true);
  ASSERT_EQ(before.count("realisation-2/mean_x"), 1u);
  ASSERT_EQ(before.count("ensemble/seeds"), 1u);

  // mean_x's temporary in the last folder has a folder in its way
  const std::string blocked = dir + "/realisation-2/.mean_x" + temporary_suffix();
  ASSERT_TRUE(std::filesystem::create_directory(blocked));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(write_results(later, dir));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot create " + dir + "/realisation-2/mean_x: File exists"),
            std::string::npos)
      << err;
  EXPECT_TRUE(testing::files_under(dir, true) == before);
  std::filesystem::remove(blocked);

  // a stop at the n-th question, for every n up to the last one asked
  int last = 0;
  ASSERT_TRUE(write_results(earlier, dir, [&] { return ++last, false; }));
  ASSERT_GT(last, 3);
  for (int n = 1; n <= last; n += std::max(1, last / 12)) {
    int asked = 0;
    EXPECT_THROW(write_results(later, dir, [&] { return ++asked == n; }), interrupted) << n;
    EXPECT_TRUE(testing::files_under(dir, true) == before)
        << "stopped at question " << n << " of " << last;
  }
  ASSERT_TRUE(write_results(later, dir));
  EXPECT_FALSE(testing::files_under(dir, true) == before);
}

// --marginals adds Marginal_x and Marginal_y, "t i value" per instant and
// position ("%lf %lf %lf \n", as the node files), and Coincidence_probability,
// "t value" per instant: for an ensemble the means in realisation order, and
// under ensemble/ the standard error of the coincidence. The program writes
// what write_results does; without the option neither writes any of them.
TEST(Ensemble, MarginalFilesHoldTheMeansAsTheProgramWritesThem) {
  const walk w = disordered_walk();
  const int R = 3, n = 2 * w.N + 1, instants = w.steps + 1;
  const std::string dir = make_temp_dir();
  write_file(dir + "/parse_file.txt", parameter_text(w));
  for (const char* args : {"--marginals --output with", "--output without"}) {
    const std::string cmd = "cd '" + dir +
                            "' && '" DUOWALK_BINARY
                            "' --seed 5 --realisations 3 --keep-each --threads 2 --quiet " +
                            args + " >/dev/null 2>&1 </dev/null";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << args;
  }
  run_options o;
  o.marginals = true;
  o.seed = 5;
  o.realisations = R;
  o.keep_each = true;
  const results e = run(w, o);
  ASSERT_TRUE(write_results(e, dir + "/library", {}, true));
  const std::map<std::string, std::string> with = testing::files_under(dir + "/with", true);
  EXPECT_TRUE(with == testing::files_under(dir + "/library", true));
  // Without the option: the result files alone, in every folder.
  std::map<std::string, std::string> want;
  for (const std::string& f : testing::result_names()) {
    want[f] = "";
    for (int r = 0; r < R; ++r) want["realisation-" + std::to_string(r) + "/" + f] = "";
  }
  for (const std::string& f : testing::series_file_names()) want["ensemble/" + f] = "";
  want["ensemble/seeds"] = "";
  std::map<std::string, std::string> without = testing::files_under(dir + "/without", true);
  for (auto& [name, text] : without) text.clear();
  EXPECT_TRUE(without == want);
  EXPECT_EQ(with.size(), want.size() + 3 * (R + 1) + 1);

  // The means in realisation order, and the files' lines.
  const auto line = [](const char* fmt, auto... v) {
    char s[96];
    std::snprintf(s, sizeof s, fmt, v...);
    return std::string(s);
  };
  std::string x, y, c, c_error;
  for (int t = 0; t < instants; ++t) {
    for (int i = 0; i < n; ++i) {
      double sx = 0, sy = 0;
      for (int r = 0; r < R; ++r) {
        sx += e.each()[r].P_x()[t * n + i];
        sy += e.each()[r].P_y()[t * n + i];
      }
      EXPECT_EQ(e.P_x()[t * n + i], sx / R);
      EXPECT_EQ(e.P_y()[t * n + i], sy / R);
      x += line("%lf %lf %lf \n", double(t), double(i - w.N), sx / R);
      y += line("%lf %lf %lf \n", double(t), double(i - w.N), sy / R);
    }
    double sum = 0, squares = 0;
    for (int r = 0; r < R; ++r) sum += e.each()[r].coincidence()[t];
    for (int r = 0; r < R; ++r) squares += std::pow(e.each()[r].coincidence()[t] - sum / R, 2);
    EXPECT_EQ(e.coincidence()[t], sum / R);
    c += line("%lf %lf \n", double(t), sum / R);
    c_error += line("%lf %lf \n", double(t), std::sqrt(squares / (R - 1) / R));
  }
  EXPECT_EQ(with.at("Marginal_x"), x);
  EXPECT_EQ(with.at("Marginal_y"), y);
  EXPECT_EQ(with.at("Coincidence_probability"), c);
  EXPECT_EQ(with.at("ensemble/Coincidence_probability"), c_error);
  EXPECT_NE(x, y);
  EXPECT_EQ(with.count("ensemble/Marginal_x"), 0u);
}

// One realisation on one thread: the program writes the snapshots and each
// walker's distribution while the walk goes on (a core is left to their
// writer), a few thousand lines at a time; the files are those
// write_results writes after the run.
TEST(Library, FilesWrittenWhileTheWalkGoesOnAreThoseWrittenAfter) {
  walk w = disordered_walk();
  w.N = 60;  // 121 positions: the writer takes 67 instants at a time
  w.steps = 140;
  const std::string dir = make_temp_dir();
  write_file(dir + "/parse_file.txt", parameter_text(w));
  const std::string cmd = "cd '" + dir +
                          "' && '" DUOWALK_BINARY
                          "' --seed 9 --threads 1 --quiet --marginals --snapshots 0,3,70:140:35"
                          " --output program >/dev/null 2>&1 </dev/null";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  run_options o;
  o.marginals = true;
  o.seed = 9;
  o.snapshots = {0, 3, 70, 105, 140};
  ASSERT_TRUE(write_results(run(w, o), dir + "/library", {}, true));
  const std::map<std::string, std::string> program = testing::files_under(dir + "/program", true);
  EXPECT_EQ(program.count("snapshots/Probability_Distribution_105"), 1u);
  EXPECT_EQ(program.count("Marginal_y"), 1u);
  EXPECT_TRUE(program == testing::files_under(dir + "/library", true));
}

// The callbacks are handed each snapshot and each instant's marginals as
// the results hold them, in order; what they keep of them counts in the
// memory check: a walk that fits alone is refused with more than the
// machine holds.
TEST(Library, TheWalkHandsOverWhatItRecordsAsItGoesOn) {
  const walk w = disordered_walk();
  run_options o;
  o.seed = 4;
  o.marginals = true;
  o.snapshots = {9, 0, 4};
  std::vector<int> times;
  std::vector<std::vector<double>> snapshots, rows;
  o.snapshot_taken = [&](int t, std::span<const double> P) {
    times.push_back(t);
    snapshots.emplace_back(P.begin(), P.end());
  };
  o.marginals_taken = [&](int t, std::span<const double> x, std::span<const double> y) {
    EXPECT_EQ(t, static_cast<int>(rows.size()));
    rows.emplace_back(x.begin(), x.end());
    rows.back().insert(rows.back().end(), y.begin(), y.end());
  };
  const results r = run(w, o);
  EXPECT_EQ(times, (std::vector<int>{0, 4, 9}));
  for (std::size_t k = 0; k < times.size(); ++k)
    EXPECT_TRUE(testing::same(snapshots[k], r.snapshot(times[k]))) << times[k];
  const std::size_t n = 2 * w.N + 1;
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(r.instants()));
  for (std::size_t t = 0; t < rows.size(); ++t) {
    EXPECT_TRUE(
        testing::same(std::span<const double>(rows[t]).first(n), r.P_x().subspan(t * n, n)));
    EXPECT_TRUE(testing::same(std::span<const double>(rows[t]).last(n), r.P_y().subspan(t * n, n)));
  }
  o.handed_over_bytes = std::uint64_t{1} << 60;
  try {
    run(w, o);
    ADD_FAILURE() << "a walk beyond memory ran";
  } catch (const invalid_walk& e) {
    EXPECT_NE(std::string(e.what()).find("memory"), std::string::npos) << e.what();
  }
}

TEST(Ensemble, AWalkWithoutRandomnessHasNoSpread) {
  walk w = independent_hadamard(8, 8);
  run_options o;
  o.seed = 3;
  o.realisations = 4;
  const results e = run(w, o), one = run(w, run_options{});
  EXPECT_TRUE(same(e.P(), one.P()));
  for (double v : e.standard_error("S_c")) EXPECT_EQ(v, 0.0);
  EXPECT_THROW(one.standard_error("S_c"), std::logic_error);
}

// A write that fails tells the path and errno value of its first fault: a
// folder under a file, a folder where a result file goes.
TEST(Library, AFailedWriteTellsItsFirstFault) {
  run_options o;
  o.seed = 1;
  const results r = run(walk{}, o);
  const std::string dir = testing::make_temp_dir();
  std::FILE* f = std::fopen((dir + "/a_file").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const std::string in_place = dir + "/out/" + result_file_names().front();
  ASSERT_TRUE(std::filesystem::create_directories(in_place));
  const std::pair<std::string, write_fault> cases[] = {
      {dir + "/a_file", {dir + "/a_file", ENOTDIR}},
      {dir + "/a_file/sub", {dir + "/a_file/sub", ENOTDIR}},
      {dir + "/out", {in_place, EISDIR}},
  };
  for (const auto& [folder, expected] : cases) {
    write_fault fault;
    EXPECT_FALSE(write_results(r, folder, {}, false, fault)) << folder;
    EXPECT_EQ(fault.path, expected.path) << folder;
    EXPECT_EQ(fault.error, expected.error) << folder;
  }
  write_fault none;
  EXPECT_TRUE(write_results(r, dir + "/fine", {}, false, none));
  EXPECT_EQ(none.error, 0);
}

// A run that does not ask for the marginals records none and takes no
// memory for them; their files can then not be written.
TEST(Library, MarginalsAreRecordedOnlyWhenAsked) {
  walk w;
  w.N = 4;
  w.steps = 3;
  run_options o;
  o.seed = 1;
  const results r = run(w, o);
  EXPECT_TRUE(r.P_x().empty() && r.P_y().empty() && r.coincidence().empty());
  EXPECT_THROW(write_results(r, testing::make_temp_dir(), {}, true), std::logic_error);
  kept_arrays with;
  with.marginals = true;
  const std::uint64_t n1 = 9, instants = 4;
  EXPECT_EQ(walk_memory(4, 4, &w, spectra_mode::qr, 1, 0, with).resident -
                walk_memory(4, 4, &w, spectra_mode::qr, 1, 0, {}).resident,
            (2 * n1 + 1) * instants * sizeof(double));
}

}  // namespace
}  // namespace duowalk
