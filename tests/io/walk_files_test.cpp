// The files a run writes while its walk goes on: handed over in pieces, with
// instants the writer does not take, they end as the files written after the
// run, and nothing is in place before the run's other files are.
#include "io/walk_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "io/result_files.h"
#include "model/lattice.h"
#include "model/observables.h"
#include "support/output_folder.h"
#include "support/param_file.h"
#include "support/result_folders.h"

namespace duowalk {
namespace {

namespace fs = std::filesystem;
using testing::files_under;
using testing::make_temp_dir;
using testing::read_file;

TEST(WalkFiles, WhatTheWriterDidNotTakeIsWrittenAtTheEnd) {
  simulation ctx;
  testing::marginal_context(ctx, 4, 300, {0, 5, 299});
  const int n1 = ctx.lat.Nodes1D;
  std::srand(3);
  for (std::size_t k = 0; k < ctx.series.P_x.size(); ++k) {
    ctx.series.P_x[k] = std::rand() / (RAND_MAX + 1.0);
    ctx.series.P_y[k] = k % 3 == 0 ? 0.0 : std::rand() / (RAND_MAX + 1.0);
  }
  for (double& v : ctx.series.snapshots) v = std::rand() / (RAND_MAX + 1.0);
  result_set r = results_of(ctx);
  r.marginals = true;

  const std::string dir = make_temp_dir();
  // The same files written after the run alone.
  fs::create_directories(dir + "/after/snapshots");
  {
    result_folders out;
    ASSERT_EQ(out.add(dir + "/after", r, {}, dir + "/after/snapshots"), write_outcome::written);
    ASSERT_EQ(out.put_in_place(), write_outcome::written);
  }
  const std::string output = dir + "/behind";
  fs::create_directories(output + "/snapshots");
  {
    walk_files behind(output, ctx.lat, ctx.instants, true, true);
    const auto row = [&](const std::vector<double>& v, int t) {
      return std::span<const double>(v).subspan(static_cast<std::size_t>(t) * n1, n1);
    };
    // Instants 0..199 in order, then one out of order: the writer takes no
    // more, and the lines from where it stopped are written at the end.
    for (int t = 0; t < 200; ++t)
      behind.take_marginals(t, row(ctx.series.P_x, t), row(ctx.series.P_y, t));
    behind.take_marginals(250, row(ctx.series.P_x, 250), row(ctx.series.P_y, 250));
    for (int t = 200; t < 300; ++t)
      behind.take_marginals(t, row(ctx.series.P_x, t), row(ctx.series.P_y, t));
    const std::size_t nodes = static_cast<std::size_t>(ctx.lat.Nodes);
    EXPECT_TRUE(behind.take_snapshot(5, r.snapshots.subspan(nodes, nodes)));
    behind.finish();
    EXPECT_EQ(behind.snapshots_written(), std::vector<int>{5});
    for (const line_file& f : behind.marginal_files()) EXPECT_EQ(f.from, 200 * n1) << f.title;
    // Nothing is in place before the run's other files are.
    EXPECT_TRUE(files_under(output).empty());
    EXPECT_FALSE(files_under(output, true).empty());
    result_folders out;
    ASSERT_EQ(out.add(output, r, {}, behind), write_outcome::written);
    ASSERT_EQ(out.put_in_place(), write_outcome::written);
  }
  const std::map<std::string, std::string> written = files_under(output);
  EXPECT_TRUE(written == files_under(dir + "/after"));
  // and the files are the lines fprintf gives
  std::string x;
  char line[128];
  for (int t = 0; t < ctx.instants; ++t)
    for (int q = 0; q < n1; ++q) {
      std::snprintf(line, sizeof line, "%lf %lf %lf \n", double(t), double(q - ctx.lat.N),
                    ctx.series.P_x[static_cast<std::size_t>(t) * n1 + q]);
      x += line;
    }
  EXPECT_TRUE(written.at("Marginal_x") == x);
  EXPECT_EQ(written.count("snapshots/Probability_Distribution_299"), 1u);
}

// A run stopped or failed before its files are written leaves nothing of
// what was written behind the walk.
TEST(WalkFiles, ItsTemporariesGoUnlessPutInPlace) {
  const std::string dir = make_temp_dir();
  fs::create_directories(dir + "/snapshots");
  const lattice lat = make_lattice(3);
  {
    walk_files behind(dir, lat, 10, true, true);
    const std::vector<double> P(static_cast<std::size_t>(lat.Nodes), 0.25), row(7, 0.5);
    EXPECT_TRUE(behind.take_snapshot(2, P));
    for (int t = 0; t < 10; ++t) behind.take_marginals(t, row, row);
    behind.finish();
    EXPECT_FALSE(files_under(dir, true).empty());  // the temporaries
  }
  EXPECT_TRUE(files_under(dir, true).empty());
}

}  // namespace
}  // namespace duowalk
