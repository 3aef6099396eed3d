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
walk entangled_walk(bool vn_x, bool vn_y, bool vn_m_info, bool q_discord, bool ent_form,
                    int m_options) {
  walk d;
  d.N = 3;
  d.steps = 5;
  d.points = {{0, 0, 0, 1.0, 0.0}, {1, 1, 3, 0.0, 1.0}};
  d.targets = {{0, 0}, {1, 1}, {1, -1}};
  d.hitting = static_cast<hitting_mode>(m_options);
  d.S_x = vn_x;
  d.S_y = vn_y;
  d.Iv_xy = vn_m_info;
  d.discord = q_discord;
  d.E_f = ent_form;
  return d;
}

TEST(RecordedSeries, EachIsComputedExactlyWhenItsSwitchIsOn) {
  // Every switch off and on (a file's value other than 1 reads as off: the
  // reader's tests); the hitting measurement none, each of the three, and
  // codes outside them, which measure nothing.
  const bool values[] = {false, true};
  int walks = 0;
  for (bool vn_x : values)
    for (bool vn_y : values)
      for (bool vn_m_info : values)
        for (bool q_discord : values)
          for (bool ent_form : values)
            for (int m_options : {-1, 0, 1, 2, 3, 4}) {
              simulation ctx;
              ctx.desc = entangled_walk(vn_x, vn_y, vn_m_info, q_discord, ent_form, m_options);
              set_up_walk(ctx);
              ::testing::internal::CaptureStdout();  // a line per instant
              qw_on_plane(ctx);
              ::testing::internal::GetCapturedStdout();
              ++walks;
              const std::string at =
                  "vn_x " + std::to_string(vn_x) + " vn_y " + std::to_string(vn_y) + " vn_m_info " +
                  std::to_string(vn_m_info) + " q_discord " + std::to_string(q_discord) +
                  " ent_form " + std::to_string(ent_form) + " m_options " +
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
  EXPECT_EQ(walks, 32 * 6);
}

}  // namespace
}  // namespace duowalk
