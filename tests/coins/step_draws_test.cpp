#include "coins/step_draws.h"

#include <gtest/gtest.h>

#include "coins/joint_coin.h"
#include "support/lattice_fixture.h"
#include "topology/broken_links.h"

namespace duowalk {
namespace {

using testing::new_lattice;
using testing::rand_draws_used;

// The random numbers of one step, in the step's order: the links, the
// per-step coins, then the impurities and the redrawn coins. At N = 3 a line
// has 4 examined links and 5 interior sites. Every draw is made as long as
// one of them can decide something; none where none can.
TEST(StepDraws, AllOrNoneOfAStepsDraws) {
  struct Case {
    const char* what;
    void (*set)(simulation&);
    int draws;
  } cases[] = {
      {"nothing random", [](simulation&) {}, 0},
      {"fixed links only", [](simulation& c) { c.shifts.ib[2] = c.shifts.jb[3] = 1; }, 0},
      {"link rate", [](simulation& c) { c.desc.walker1.link_rate = 0.3; }, 4 + 5},
      {"walker 2's link rate on one line (unused)",
       [](simulation& c) { c.desc.walker2.link_rate = 0.3; }, 0},
      {"walker 2's link rate on two lines",
       [](simulation& c) {
         c.desc.different_line = line_mode::separate;
         c.desc.walker2.link_rate = 0.3;
       },
       4 + 4 + 2 * 5},
      {"per-step coin", [](simulation& c) { c.desc.walker1.per_step_coin = true; }, 4 + 3 + 5},
      {"a coin redrawn every step", [](simulation& c) { c.coins.pos_coin[3][0] = 3; }, 4 + 5 + 3},
      {"walker 2's redrawn coin on one line (unused)",
       [](simulation& c) { c.coins.pos_coin[3][1] = 3; }, 0},
      {"walker 2's range coin on two lines",
       [](simulation& c) {
         c.desc.different_line = line_mode::separate;
         c.coins.pos_coin[1][1] = 4;
       },
       4 + 4 + 2 * 5 + 3},
      {"walker 2's impurity rate on two lines",
       [](simulation& c) {
         c.desc.different_line = line_mode::separate;
         c.desc.walker2.impurity_rate = 1e-30;  // no site falls below it
       },
       4 + 4 + 2 * 5},
  };
  for (const Case& c : cases) {
    auto ctx = new_lattice(3);
    ctx->coins.range1_fixed.assign(1, angle_bounds{0, 1, 0, 1, 0, 1});
    ctx->coins.range2.assign(static_cast<std::size_t>(ctx->lat.Nodes1D),
                             angle_bounds{0, 1, 0, 1, 0, 1});
    c.set(*ctx);
    EXPECT_EQ(rand_draws_used(ctx->rng, 9,
                              [&] {
                                draw_links(ctx->lat, ctx->desc, ctx->shifts, ctx->coins, ctx->rng);
                                draw_per_step_coins(ctx->desc, ctx->coins, ctx->rng);
                                prepare_coins(ctx->lat, ctx->desc, ctx->coins, ctx->rng);
                              }),
              c.draws)
        << c.what;
  }
}

}  // namespace
}  // namespace duowalk
