#include "walk/pipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/threads.h"
#include "linalg/hermitian_eigen.h"
#include "literal/walk.h"
#include "model/observables.h"
#include "support/hadamard_walk.h"
#include "support/random_walk.h"
#include "walk/step.h"

namespace duowalk {
namespace {

// Two walks with every spectral observable on, wide enough (49 sites or more
// by their last instant) for the spectra's team: Hadamard walkers on one line
// from the origin (parity leaves every other position empty: the packing),
// and walkers on lines of Hadamard and random coins whose links break at
// random and around the origin for good (a step that writes back into the
// state it steps from), with the hitting measurement between step and instant.
void every_spectrum(simulation& ctx, bool broken, spectra_mode spectra) {
  if (broken) {
    testing::walk_defects d;
    d.link_rate = 0.2;
    d.adjacent_links = true;
    testing::random_walk(ctx, 25, 26, {0, 0, 3}, d, {{4, 0}, {6, -2}}, 17);
    ctx.desc.hitting = hitting_mode::first_passage_with_hitting_times;
    ctx.desc.targets = {{12, 12}, {-15, 9}};
  } else {
    testing::hadamard_walk(ctx, 26, 0, 27);
  }
  ctx.desc.S_x = ctx.desc.S_y = ctx.desc.Iv_xy = ctx.desc.discord = ctx.desc.E_f = true;
  ctx.options.spectra = spectra;
  ctx.console = nullptr;
}

std::vector<std::vector<double>> spectral_series(const simulation& ctx) {
  std::vector<std::vector<double>> out;
  for (const auto member :
       {&series_set::S_c, &series_set::S_x, &series_set::S_y, &series_set::Iv_xy,
        &series_set::S_y_pi, &series_set::quantum_discord, &series_set::E_f})
    out.push_back(ctx.series.*member);
  return out;
}

std::vector<spectra_mode> modes() {
  std::vector<spectra_mode> m = {spectra_mode::qr};
  if (exact_spectra_available()) m.push_back(spectra_mode::exact);
  return m;
}

TEST(SpectraPipeline, EveryInstantEqualsItsWholeLatticeMatrices) {
  // One thread: each instant's spectra are taken at once, from the packed
  // state; the whole-lattice matrices of the same state are the oracle. The
  // QR iteration sees the same sums (without their exact zeros): the same
  // bits. BLAS sums the exact mode's matrices in its own order: 1e-10.
  set_thread_count(1);
  for (const bool broken : {false, true})
    for (const spectra_mode mode : modes()) {
      simulation ctx;
      every_spectrum(ctx, broken, mode);
      simulation oracle;
      every_spectrum(oracle, broken, mode);
      int checked = 0;
      ctx.on_instant = [&](const simulation& s, int t) {
        oracle.dens.rho_c = s.dens.rho_c;
        copy_state(oracle.s1, s.s1);
        spectral_observables_literal(oracle, t);
        const std::vector<std::vector<double>> got = spectral_series(s),
                                               want = spectral_series(oracle);
        for (std::size_t k = 0; k < got.size(); ++k) {
          if (mode == spectra_mode::qr)
            EXPECT_EQ(got[k][t], want[k][t]) << "series " << k << " at " << t;
          else
            EXPECT_NEAR(got[k][t], want[k][t], 1e-10) << "series " << k << " at " << t;
        }
        ++checked;
      };
      qw_on_plane(ctx);
      EXPECT_EQ(checked, ctx.instants);
      // Entangled positions, not trivial zeros.
      EXPECT_GT(ctx.series.S_x.back(), 0.5);
      EXPECT_GT(ctx.series.S_y_pi.back(), 0.1);
      EXPECT_GT(ctx.series.E_f.back(), 0.5);
    }
  set_thread_count(0);
}

TEST(SpectraPipeline, ThreadsAndTheirOrderChangeNoBit) {
  // With threads to spare the walk runs ahead of the spectra; instants end
  // in any order but are reported in order, and every number is the one
  // thread's.
  for (const bool broken : {false, true})
    for (const spectra_mode mode : modes()) {
      std::vector<std::vector<double>> first;
      for (const int threads : {1, 2, 6}) {
        set_thread_count(threads);
        simulation ctx;
        every_spectrum(ctx, broken, mode);
        int next = 0;
        ctx.on_instant = [&](const simulation&, int t) { EXPECT_EQ(t, next++); };
        bool team = false;  // the instants went to the spectra's own team
        ctx.on_console_line = [&](const simulation& s, int, bool) {
          team = team || s.pipeline != nullptr;
        };
        qw_on_plane(ctx);
        EXPECT_EQ(next, ctx.instants);
        EXPECT_EQ(ctx.pipeline, nullptr);
        const std::string at = std::to_string(threads) + " threads, " +
                               (broken ? "broken" : "hadamard") +
                               (mode == spectra_mode::exact ? ", exact" : ", qr");
        EXPECT_EQ(team, threads > 1) << at;
        if (first.empty())
          first = spectral_series(ctx);
        else
          EXPECT_EQ(spectral_series(ctx), first) << at;
      }
    }
  set_thread_count(0);
}

TEST(SpectraPipeline, AStopFromTheProgressCallbackEndsTheWorkersCleanly) {
  // The callback throws at the third instant: the walk loop unwinds, the
  // pipeline drops what is queued and waits for what runs.
  set_thread_count(4);
  simulation ctx;
  every_spectrum(ctx, true, spectra_mode::qr);
  struct stop {};
  ctx.on_instant = [](const simulation&, int t) {
    if (t == 2) throw stop{};
  };
  EXPECT_THROW(qw_on_plane(ctx), stop);
  EXPECT_EQ(ctx.pipeline, nullptr);
  set_thread_count(0);
}

}  // namespace
}  // namespace duowalk
