// The gnuplot display and the PNG pictures. The display is checked through a
// stand-in gnuplot (scripts/fake-gnuplot) that logs each process's arguments
// and command stream; the pictures need a real gnuplot and are skipped without.
#include "io/gnuplot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "io/result_files.h"
#include "model/observables.h"
#include "support/result_folders.h"
#include "walk/creation.h"
#include "support/output_folder.h"

namespace duowalk {
using testing::gnu_plots;
using testing::plots;
using testing::png_plots;
namespace {

namespace fs = std::filesystem;

// The result files in display order (written out here on their own): their
// paths under Output/.
std::vector<std::string> in_output(const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& n : names) paths.push_back("Output/" + n);
  return paths;
}
const std::vector<std::string> node_paths = in_output(testing::node_file_names());
const std::vector<std::string> series_paths = in_output(testing::series_file_names());
const std::size_t file_count = testing::result_names().size();

const char* const separator = "--- end of gnuplot process ---\n";

// Returns an empty string when the file cannot be opened, so a missing log shows up as a mismatch.
// Binary mode keeps the bytes of pictures unchanged.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void make_context(simulation& ctx, int N, int steps) {
  ctx.lat.N = N;
  ctx.lat.Edges = 4;
  ctx.instants = steps;
  ctx.options.marginals = true;
  initialize_global_variables(ctx);
}

// A scratch directory with a bin/ holding the stand-in gnuplot, put first on
// PATH; the working directory moves there for the test.
class GnuplotDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/duowalk-gnuplot-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Kept before anything moves, because TearDown has to leave the scratch directory before
    // deleting it.
    old_cwd_ = fs::current_path();
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "empty");
    // The script is copied under the name gnuplot, so an ordinary search of PATH finds it.
    fs::copy_file(fs::path(DUOWALK_SOURCE_DIR) / "scripts" / "fake-gnuplot",
                  dir_ / "bin" / "gnuplot");
    fs::permissions(dir_ / "bin" / "gnuplot",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const char* path = std::getenv("PATH");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    old_path_ = path != nullptr ? path : "";
    log_ = (dir_ / "log").string();
    setenv("FAKE_GNUPLOT_LOG", log_.c_str(), 1);
    // The display needs a screen to be named; the stand-in needs none.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* v = std::getenv(name);
      // The optional keeps "unset" apart from "set but empty", so TearDown can restore either
      // exactly. The display tests treat the two as separate cases.
      old_screen_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("DISPLAY", ":0", 1);
    use_fake_gnuplot();
    // Result paths such as Output/mean_x are relative, so from here on files land in the scratch
    // directory.
    fs::current_path(dir_);
  }

  void TearDown() override {
    // Leaving comes first: the working directory would otherwise be inside the tree removed below.
    fs::current_path(old_cwd_);
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("FAKE_GNUPLOT_LOG");
    // Cleared here as well as in the tests, because a fatal assertion can end a test before its
    // own cleanup, and the next test would inherit the setting.
    unsetenv("FAKE_GNUPLOT_EXIT");
    unsetenv("FAKE_GNUPLOT_SIGIGN");
    unsetenv("FAKE_GNUPLOT_WATCH_PID");
    for (const auto& [name, value] : old_screen_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::error_code ec;
    // The error_code overload reports failure without throwing, so a leftover directory does not
    // turn a passing test into a failing one.
    fs::remove_all(dir_, ec);
  }

  void use_fake_gnuplot() {
    setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
  }
  // /bin/sh is found by its absolute path; gnuplot is then found nowhere.
  void use_no_gnuplot() { setenv("PATH", (dir_ / "empty").string().c_str(), 1); }
  void use_system_path() { setenv("PATH", old_path_.c_str(), 1); }

  fs::path dir_;
  fs::path old_cwd_;
  std::string old_path_;
  std::string log_;
  std::vector<std::pair<std::string, std::optional<std::string>>> old_screen_;
};

// What the stand-in logs for the whole display of a lattice with `nodes` nodes;
// with marginals, each walker's carpet and the coincidence probability after.
std::string expected_log(int nodes, bool marginals = false) {
  std::string log;
  char buf[512];
  for (const std::string& p : node_paths) {
    log += "gnuplot -persistent\n";
    std::snprintf(buf, sizeof buf, "set dgrid3d %d %d %d \n", 2 * nodes, 2 * nodes, 1);
    log += buf;
    log += "set hidden3d \n";
    std::snprintf(buf, sizeof buf, "splot '%s'  u 1:2:3 with lines \n", p.c_str());
    log += buf;
    log += "set output \"color.eps\"\n";
    log += separator;
  }
  for (const std::string& p : series_paths) {
    log += "gnuplot -persistent\n";
    std::snprintf(buf, sizeof buf, "set title '%s'\n", p.c_str());
    log += buf;
    std::snprintf(buf, sizeof buf, "plot '%s' with l\n", p.c_str());
    log += buf;
    log += separator;
  }
  if (!marginals) return log;
  for (const char* walker : {"1", "2"}) {
    const std::string file = std::string("Output/Marginal_") + (walker[0] == '1' ? "x" : "y");
    log += "gnuplot -persistent\n";
    log += "set title '" + file + "'\n";
    log += std::string("set xlabel 'walker ") + walker + "''s position " +
           (walker[0] == '1' ? "i" : "j") + "'\n";
    log += "set ylabel 'time t (steps)'\n";
    log += "plot '" + file + "' u 2:1:3 with image\n";
    log += separator;
  }
  log += "gnuplot -persistent\n";
  log += "set title 'Output/Coincidence_probability'\n";
  log += "plot 'Output/Coincidence_probability' with l\n";
  log += separator;
  return log;
}

TEST_F(GnuplotDisplay, SendsEachFileItsCommandStreamInOneProcessInOrder) {
  struct kase {
    int N;
    int nodes;  // (2N + 1)^2
    bool marginals;
  };
  for (const kase& c : {kase{0, 1, false}, kase{2, 25, false}, kase{2, 25, true}}) {
    std::remove(log_.c_str());
    simulation ctx;
    make_context(ctx, c.N, 3);
    // Final state: amplitudes 0.5 and 0.5i on the origin, probability 0.5.
    ctx.s1.amp[0] = complex{0.5, 0.0};
    ctx.s1.amp[3] = complex{0.0, 0.5};

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    gnu_plots(ctx, c.marginals);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(read_file(log_), expected_log(c.nodes, c.marginals)) << "N " << c.N;
    EXPECT_EQ(out, "\n test = 0.500000\n") << "N " << c.N;
    EXPECT_EQ(err, "") << "N " << c.N;
  }
}

// Which screen variables make the display start gnuplot: a name that is set
// and not empty; otherwise one note, no gnuplot, and the closing line still.
TEST_F(GnuplotDisplay, WithoutAScreenOneNoteAndNoGnuplot) {
  struct kase {
    const char* display;  // nullptr: unset
    const char* wayland;
    bool shown;
  };
  const kase cases[] = {
      {nullptr, nullptr, false},    {"", "", false},
      {"", nullptr, false},         {":0", nullptr, true},
      {nullptr, "wayland-0", true}, {"", "wayland-1", true},
  };
  const std::string note =
      "duowalk: note: no screen (DISPLAY and WAYLAND_DISPLAY are unset), so the results are "
      "not shown; --png draws them as pictures\n";
  for (const kase& c : cases) {
    const std::string name = std::string("DISPLAY ") + (c.display ? c.display : "(unset)") +
                             ", WAYLAND_DISPLAY " + (c.wayland ? c.wayland : "(unset)");
    std::remove(log_.c_str());
    if (c.display != nullptr)
      setenv("DISPLAY", c.display, 1);
    else
      unsetenv("DISPLAY");
    if (c.wayland != nullptr)
      setenv("WAYLAND_DISPLAY", c.wayland, 1);
    else
      unsetenv("WAYLAND_DISPLAY");
    simulation ctx;
    make_context(ctx, 1, 2);
    ctx.s1.amp[0] = complex{1.0, 0.0};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    gnu_plots(ctx);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "\n test = 1.000000\n") << name;
    if (c.shown) {
      EXPECT_EQ(err, "") << name;
      EXPECT_EQ(read_file(log_), expected_log(ctx.lat.Nodes)) << name;
    } else {
      EXPECT_EQ(err, note) << name;
      EXPECT_FALSE(fs::exists(log_)) << name << ": gnuplot was started";
    }
  }
}

// volatile sig_atomic_t is the type the language lets a signal handler write without a data race
// with the code it interrupts.
volatile sig_atomic_t sigpipe_seen = 0;
void count_sigpipe(int) { sigpipe_seen = 1; }

TEST_F(GnuplotDisplay, IgnoresBrokenPipesOnlyWhileGnuplotIsConnected) {
  const std::string sigign = (dir_ / "sigign").string();
  setenv("FAKE_GNUPLOT_SIGIGN", sigign.c_str(), 1);
  setenv("FAKE_GNUPLOT_WATCH_PID", std::to_string(getpid()).c_str(), 1);
  struct sigaction mine {
  }, before{}, after{};
  mine.sa_handler = count_sigpipe;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &mine, &before), 0);

  simulation ctx;
  make_context(ctx, 1, 2);
  ::testing::internal::CaptureStdout();
  gnu_plots(ctx);
  ::testing::internal::GetCapturedStdout();

  ASSERT_EQ(sigaction(SIGPIPE, &before, &after), 0);
  EXPECT_EQ(after.sa_handler, &count_sigpipe);  // our handler is back after the display
  unsetenv("FAKE_GNUPLOT_WATCH_PID");

  // Each process reports, after its input ended (the run is then waiting for
  // it), its own ignored signals and those of the run.
  const unsigned long long pipe_bit = 1ULL << (SIGPIPE - 1);
  std::istringstream lines(read_file(sigign));
  int self = 0, watched = 0;
  for (std::string who, mask; lines >> who >> mask;) {
    const unsigned long long bits = std::stoull(mask, nullptr, 16);
    if (who == "self") {
      ++self;
      EXPECT_FALSE(bits & pipe_bit) << "gnuplot must start with the default SIGPIPE";
    } else {
      ++watched;
      EXPECT_TRUE(bits & pipe_bit) << "the run must ignore SIGPIPE while gnuplot is connected";
    }
  }
  EXPECT_EQ(self, static_cast<int>(file_count));
  EXPECT_EQ(watched, static_cast<int>(file_count));
  EXPECT_EQ(sigpipe_seen, 0);
}

TEST_F(GnuplotDisplay, FailingGnuplotGivesOneNotePerFileAndTheRunGoesOn) {
  struct kase {
    const char* name;
    bool absent;
    const char* exit;                  // FAKE_GNUPLOT_EXIT, or nullptr
    std::vector<std::string> reasons;  // each note says one of these
  };
  const kase cases[] = {
      {"absent from the search path", true, nullptr, {"not found"}},
      {"exits with status 3", false, "3", {"status 3"}},
      // A shell that waits for gnuplot reports its SIGKILL as status 128 + 9.
      {"killed", false, "kill", {"signal 9", "status 137"}},
  };
  for (const kase& c : cases) {
    std::remove(log_.c_str());
    if (c.absent)
      use_no_gnuplot();
    else
      use_fake_gnuplot();
    if (c.exit != nullptr)
      setenv("FAKE_GNUPLOT_EXIT", c.exit, 1);
    else
      unsetenv("FAKE_GNUPLOT_EXIT");

    simulation ctx;
    make_context(ctx, 1, 2);
    ctx.s1.amp[5] = complex{0.0, 1.0};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    gnu_plots(ctx);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(out, "\n test = 1.000000\n") << c.name;
    std::vector<std::string> notes;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("duowalk: note: ", 0) == 0) notes.push_back(line);
    ASSERT_EQ(notes.size(), file_count) << c.name << ":\n" << err;
    std::vector<std::string> paths = node_paths;
    paths.insert(paths.end(), series_paths.begin(), series_paths.end());
    for (std::size_t k = 0; k < notes.size(); ++k) {
      bool explained = false;
      for (const std::string& r : c.reasons)
        explained = explained || notes[k].find(r) != std::string::npos;
      EXPECT_TRUE(explained) << c.name << ": " << notes[k];
      EXPECT_NE(notes[k].find(paths[k]), std::string::npos) << c.name << ": " << notes[k];
    }
    if (!c.absent) {
      EXPECT_EQ(read_file(log_), expected_log(ctx.lat.Nodes)) << c.name;
    }
  }
}

bool system_gnuplot_present(const std::string& path) {
  std::istringstream dirs(path);
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && access((fs::path(d) / "gnuplot").c_str(), X_OK) == 0) return true;
  return false;
}

// Writes the result files of a small walk with nontrivial data in them; with
// marginals, those of marginal_results too. Walker 1's distribution has its
// largest value 0.5, walker 2's 0.1875 (0.125 and 0.0625 with one node and
// one instant), the coincidence probability 0.5 / (1 + t).
void write_results(simulation& ctx, int N, int steps, bool marginals = false) {
  make_context(ctx, N, steps);
  for (int n = 0; n < ctx.lat.Nodes; ++n) {
    ctx.dist.P[n] = (n % 3 + 1) / (2.0 * ctx.lat.Nodes);
    ctx.dist.P_av[n] = steps * ((n % 5) + 0.5) / (3.0 * ctx.lat.Nodes);
  }
  for (int t = 0; t < steps; ++t) {
    ctx.series.mean_x[t] = std::sin(0.4 * t);
    ctx.series.H_x[t] = std::log2(1.0 + t);
    ctx.series.first_time_hit[t] = t % 2 == 0 ? 0.1 : 0.0;
    ctx.series.coincidence[t] = 0.5 / (1 + t);
  }
  for (std::size_t e = 0; e < ctx.series.P_x.size(); ++e) {
    ctx.series.P_x[e] = static_cast<double>(e % 4 + 1) / 8.0;
    ctx.series.P_y[e] = static_cast<double>(e % 3 + 1) / 16.0;
  }
  ASSERT_EQ(prepare_output_dir(), "");
  ASSERT_TRUE(plots(ctx, marginals));
}

TEST_F(GnuplotDisplay, PngPicturesOfAllResultFiles) {
  if (!system_gnuplot_present(old_path_)) GTEST_SKIP() << "no gnuplot on this machine";
  use_system_path();
  struct kase {
    int N, steps;
    bool marginals;  // the marginal files' pictures too, and only then
  };
  for (const kase& c : {kase{2, 9, false}, kase{0, 1, false}, kase{2, 9, true}, kase{0, 1, true}}) {
    simulation ctx;
    write_results(ctx, c.N, c.steps, c.marginals);
    // an earlier picture and a link where pictures go: both are replaced,
    // the link's target is left as it was
    fs::create_directories("Output/png");
    std::ofstream("Output/png/mean_x.png") << "earlier";
    std::ofstream("outside.png") << "outside";
    fs::remove("Output/png/E_f.png");
    fs::create_symlink(fs::absolute("outside.png"), "Output/png/E_f.png");
    ::testing::internal::CaptureStderr();
    const bool ok = png_plots(ctx, c.marginals);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << "N " << c.N << ":\n" << err;
    EXPECT_EQ(err, "") << "N " << c.N;  // gnuplot had nothing to warn about
    std::vector<std::string> paths = node_paths;
    paths.insert(paths.end(), series_paths.begin(), series_paths.end());
    if (c.marginals)
      for (const char* f : {"Marginal_x", "Marginal_y", "Coincidence_probability"})
        paths.push_back(std::string("Output/") + f);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator("Output/png")) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, paths.size()) << "N " << c.N << (c.marginals ? ", marginals" : "");
    for (const std::string& p : paths) {
      const std::string png = "Output/png/" + p.substr(7) + ".png";
      const std::string bytes = read_file(png);
      EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << png;
      EXPECT_GT(bytes.size(), 1000u) << png;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(png))) << png;
    }
    EXPECT_EQ(read_file("outside.png"), "outside");
  }
}

// The picture script titles every file's picture, in the order of the files,
// and labels each series' value axis with what it measures and its unit.
// A link or a plain file where the pictures' folder goes: the drawing is
// refused with a message naming it, before gnuplot runs, and the folder the
// link leads to is left as it was.
TEST_F(GnuplotDisplay, ALinkOrAFileWherePngGoesIsRefused) {
  struct kase {
    bool link;
    const char* said;
  };
  for (const kase c : {kase{true, "duowalk: error: Output/png is a symbolic link"},
                       kase{false, "duowalk: error: Output/png exists and is not a folder"}}) {
    simulation ctx;
    write_results(ctx, 1, 3);
    fs::remove_all("elsewhere");
    fs::create_directories("elsewhere");
    std::ofstream("elsewhere/mean_x.png") << "outside";
    fs::remove_all("Output/png");
    if (c.link)
      fs::create_directory_symlink(fs::absolute("elsewhere"), "Output/png");
    else
      std::ofstream("Output/png") << "not a folder";
    ::testing::internal::CaptureStderr();
    const bool ok = png_plots(ctx);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok) << c.said;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(fs::is_symlink("Output/png"), c.link) << c.said;
    std::size_t outside = 0;
    for (const auto& entry : fs::directory_iterator("elsewhere")) {
      (void)entry;
      ++outside;
    }
    EXPECT_EQ(outside, 1u) << c.said;
    EXPECT_EQ(read_file("elsewhere/mean_x.png"), "outside") << c.said;
  }
}

TEST_F(GnuplotDisplay, PictureScriptTitlesEveryFileAndLabelsEverySeries) {
  // Each series' axis: its quantity and, in brackets, its unit (the table's);
  // those of the files runs have always written, by file, as they read.
  const std::map<std::string, std::string> kept_labels = {
      {"Von_Newman_entropy of coin state", "von Neumann entropy of the coin state S_c (nats)"},
      {"Shannon_entropy of coin state", "Shannon entropy of the coin state H_c (nats)"},
      {"mean_x", "mean position of walker 1 (sites)"},
      {"mean_y", "mean position of walker 2 (sites)"},
      {"xy_cov", "position covariance (sites^2)"},
      {"mean_dist", "mean distance |i - j| (sites)"},
      {"S_x", "von Neumann entropy of position of walker 1 S_x (nats)"},
      {"S_y", "von Neumann entropy of position of walker 2 S_y (nats)"},
      {"H_x", "Shannon entropy of position of walker 1 H_x (bits)"},
      {"H_y", "Shannon entropy of position of walker 2 H_y (bits)"},
      {"E_f", "entanglement of formation E_f (nats)"},
      {"I_xy", "Shannon mutual information I_xy (bits)"},
      {"Iv_xy", "von Neumann mutual information Iv_xy (nats)"},
      {"H_xy", "joint Shannon entropy H_xy (bits)"},
      {"one Shot probability to hit", "one-shot hit probability"},
      {"Average hitting time ", "average hitting time, sum of t f(t) (steps)"},
      {"First time to hit", "first-passage hit probability f(t)"},
      {"Concurrence hitting time", "cumulative hit probability"},
      {"entropy of truncated measurements for particle 2 given particle 1",
       "conditional entropy S_y_pi (nats)"},
      {"Quantum Discord", "quantum discord (nats)"},
  };
  std::vector<std::string> series_labels;
  for (const observable& o : observables) {
    if (o.file == nullptr) continue;
    series_labels.push_back(std::string(o.quantity) +
                            (o.unit != nullptr ? std::string(" (") + o.unit + ")" : ""));
    if (kept_labels.count(o.file) != 0) {
      EXPECT_EQ(series_labels.back(), kept_labels.at(o.file));
    }
  }
  std::size_t kept = 0;
  for (const std::string& f : testing::series_file_names()) kept += kept_labels.count(f);
  EXPECT_EQ(kept, kept_labels.size());
  std::vector<std::string> titles = {
      "set title 'Average_Probability_Distribution - time-averaged joint position probability'",
      "set title 'Probability_Distribution - joint position probability at the last instant'"};
  std::vector<std::string> labels(node_paths.size(), "set ylabel 'position of walker 2 (j)'");
  for (std::size_t k = 0; k < series_paths.size(); ++k) {
    titles.push_back("set title '" + series_paths[k].substr(7) + "'");
    labels.push_back("set ylabel '" + series_labels[k] + "'");
  }

  simulation ctx;
  write_results(ctx, 1, 3);
  std::remove(log_.c_str());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(png_plots(ctx));  // the stand-in reads the script and draws nothing
  ::testing::internal::GetCapturedStderr();
  std::vector<std::string> seen_titles, seen_labels;
  std::istringstream lines(read_file(log_));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("set title ", 0) == 0) seen_titles.push_back(line);
    if (line.rfind("set ylabel ", 0) == 0) seen_labels.push_back(line);
  }
  EXPECT_EQ(seen_titles, titles);
  EXPECT_EQ(seen_labels, labels);
}

// The picture script's blocks, one per picture from its reset on, by the
// picture's name (from its set output line, the temporary's name holds it);
// the set output line itself is left out.
std::map<std::string, std::vector<std::string>> picture_blocks(const std::string& log) {
  std::map<std::string, std::vector<std::string>> blocks;
  std::istringstream lines(log);
  std::vector<std::string> block;
  std::string name;
  const auto close = [&] {
    if (!name.empty()) blocks[name] = block;
    block.clear();
    name.clear();
  };
  for (std::string line; std::getline(lines, line);) {
    if (line == "reset" || line.rfind("--- end", 0) == 0) close();
    if (line.rfind("set output '", 0) == 0) {
      const std::size_t png = line.find(".png");
      const std::size_t start = line.rfind("/.", png);
      if (png != std::string::npos && start != std::string::npos)
        name = line.substr(start + 2, png - start - 2);
      continue;
    }
    if (line != "reset" && line.rfind("--- end", 0) != 0) block.push_back(line);
  }
  close();
  return blocks;
}

// With --marginals each walker's distribution is a space-time heat map, the
// position across and time upward, coloured on four decades under its largest
// value, and the coincidence probability a series picture; without, neither
// picture is drawn.
TEST_F(GnuplotDisplay, PictureScriptDrawsTheMarginalsOnlyWhenAsked) {
  const std::map<std::string, std::vector<std::string>> expected = {
      {"Marginal_x",
       {"set title 'Marginal_x - distribution of walker 1''s position i'",
        "set xlabel 'walker 1''s position i'", "set ylabel 'time t (steps)'",
        "set cblabel 'probability (logarithmic scale)'", "set xrange [-1.5:1.5]",
        "set yrange [-0.5:2.5]", "set logscale cb", "set format cb '%g'", "set cbrange [5e-05:0.5]",
        "plot 'Output/Marginal_x' u 2:1:($3 > 5e-05 ? $3 : 5e-05) with image notitle",
        "unset output"}},
      {"Marginal_y",
       {"set title 'Marginal_y - distribution of walker 2''s position j'",
        "set xlabel 'walker 2''s position j'", "set ylabel 'time t (steps)'",
        "set cblabel 'probability (logarithmic scale)'", "set xrange [-1.5:1.5]",
        "set yrange [-0.5:2.5]", "set logscale cb", "set format cb '%g'",
        "set cbrange [1.875e-05:0.1875]",
        "plot 'Output/Marginal_y' u 2:1:($3 > 1.875e-05 ? $3 : 1.875e-05) with image notitle",
        "unset output"}},
      // 0.5 / (1 + t) for t = 0, 1, 2, as the file prints it
      {"Coincidence_probability",
       {"set title 'Coincidence_probability'", "set xlabel 'instant t'",
        "set ylabel 'coincidence probability, both walkers on one site'", "set xrange [0:2]",
        "set yrange [0.166667:0.5]", "set grid",
        "plot 'Output/Coincidence_probability' u 1:2 with linespoints pt 7 ps 0.8 lw 2 notitle",
        "unset output"}},
  };
  for (const bool marginals : {false, true}) {
    simulation ctx;
    write_results(ctx, 1, 3, marginals);
    std::remove(log_.c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(png_plots(ctx, marginals));  // the stand-in reads the script and draws nothing
    ::testing::internal::GetCapturedStderr();
    const auto blocks = picture_blocks(read_file(log_));
    EXPECT_EQ(blocks.size(), file_count + (marginals ? expected.size() : 0));
    for (const auto& [name, lines] : expected) {
      ASSERT_EQ(blocks.count(name), marginals ? 1u : 0u) << name;
      if (marginals) {
        EXPECT_EQ(blocks.at(name), lines) << name;
      }
    }
    fs::remove_all("Output");
  }
}

// Without a working gnuplot the pictures fail with a message; the pictures
// of an earlier run stay as they were and no temporary is left.
TEST_F(GnuplotDisplay, PngPicturesFailWithAMessageWithoutAWorkingGnuplot) {
  struct kase {
    const char* name;
    bool absent;
    const char* exit;  // FAKE_GNUPLOT_EXIT, or nullptr
    const char* reason;
  };
  // The stand-in reads the script and draws nothing.
  for (const kase& c : {kase{"absent", true, nullptr, "not found"},
                        kase{"draws nothing", false, nullptr, "did not draw"},
                        kase{"exits with status 3", false, "3", "status 3"}}) {
    simulation ctx;
    write_results(ctx, 1, 3);
    fs::create_directories("Output/png");
    std::vector<std::string> earlier;
    // Earlier pictures are planted for the 20 series but not for the two node files. The later
    // count of 20 thus also shows that no new picture was put in place.
    for (const std::string& p : series_paths) {
      const std::string png = "Output/png/" + p.substr(7) + ".png";
      // Each picture gets its own text, so one overwritten by another would be noticed as well.
      earlier.push_back("earlier picture of " + p);
      std::ofstream(png, std::ios::binary) << earlier.back();
    }
    if (c.absent)
      use_no_gnuplot();
    else
      use_fake_gnuplot();
    if (c.exit != nullptr)
      setenv("FAKE_GNUPLOT_EXIT", c.exit, 1);
    else
      unsetenv("FAKE_GNUPLOT_EXIT");
    ::testing::internal::CaptureStderr();
    const bool ok = png_plots(ctx);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok) << c.name;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find("no PNG picture in Output/png was replaced"), std::string::npos)
        << c.name << ": " << err;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator("Output/png")) {
      // Temporaries carry this marker in their names, and a failed run must have removed them.
      EXPECT_EQ(entry.path().filename().string().find(".duowalk-tmp-"), std::string::npos)
          << c.name << ": " << entry.path();
      ++files;
    }
    EXPECT_EQ(files, series_paths.size()) << c.name;
    for (std::size_t k = 0; k < series_paths.size(); ++k)
      EXPECT_EQ(read_file("Output/png/" + series_paths[k].substr(7) + ".png"), earlier[k])
          << c.name;
    // The next case starts without these results and pictures, so its count cannot include files
    // from this one.
    fs::remove_all("Output");
  }
  unsetenv("FAKE_GNUPLOT_EXIT");
}

}  // namespace
}  // namespace duowalk
