// When the walk writes each series: an entry of the observables table is
// computed exactly when its switch is on, and keeps its initial value
// everywhere otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/observables.h"
#include "walk/creation.h"
#include "walk/step.h"

namespace duowalk {
namespace {

// Two walkers on Hadamard coins, their positions entangled from the start
// ((0, 0) with coins |00>, (1, 1) with |11>), with targets that the walk
// reaches at every instant: every series is away from its initial value at
// some instant once it is computed.
walk_description entangled_walk(int vn_x, int vn_y, int vn_m_info, int q_discord, int ent_form,
                                 int m_options) {
  walk_description d;
  d.N = 3;
  d.steps = 5;
  d.points = {{0, 0, 0, 1.0, 0.0}, {1, 1, 3, 0.0, 1.0}};
  d.targets = {{0, 0}, {1, 1}, {1, -1}};
  d.m_options = m_options;
  d.vn_x = vn_x;
  d.vn_y = vn_y;
  d.vn_m_info = vn_m_info;
  d.q_discord = q_discord;
  d.ent_form = ent_form;
  return d;
}

TEST(RecordedSeries, EachIsComputedExactlyWhenItsSwitchIsOn) {
  // Every switch off, on, and at a value that is not 1 (which is off); the
  // hitting measurement none, each of the three, and values outside them.
  const int values[] = {0, 1, 2};
  int walks = 0;
  for (int vn_x : values)
    for (int vn_y : values)
      for (int vn_m_info : values)
        for (int q_discord : values)
          for (int ent_form : values)
            for (int m_options : {-1, 0, 1, 2, 3, 4}) {
              simulation ctx;
              ctx.desc = entangled_walk(vn_x, vn_y, vn_m_info, q_discord, ent_form, m_options);
              set_up_walk(ctx);
              ::testing::internal::CaptureStdout();  // a line per instant
              qw_on_plane(ctx);
              ::testing::internal::GetCapturedStdout();
              ++walks;
              const std::string at = "vn_x " + std::to_string(vn_x) + " vn_y " +
                                     std::to_string(vn_y) + " vn_m_info " +
                                     std::to_string(vn_m_info) + " q_discord " +
                                     std::to_string(q_discord) + " ent_form " +
                                     std::to_string(ent_form) + " m_options " +
                                     std::to_string(m_options);
              for (const observable& o : observables) {
                const std::vector<double>& v = ctx.series.*o.values;
                ASSERT_EQ(v.size(), 6u) << o.name;
                int changed = 0;
                for (double x : v) changed += x != o.initial ? 1 : 0;
                if (switched_on(ctx.desc, o.when))
                  EXPECT_GT(changed, 0) << o.name << " is never computed with " << at;
                else
                  EXPECT_EQ(changed, 0) << o.name << " is written with " << at;
              }
            }
  EXPECT_EQ(walks, 243 * 6);
}

}  // namespace
}  // namespace duowalk
