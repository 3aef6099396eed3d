#include "walk/results.h"

#include "base/threads.h"

namespace duowalk {

result_set results_of(const simulation& ctx) {
  return result_set{ctx.lat,
                    ctx.instants,
                    &ctx.series,
                    ctx.dist.P_av,
                    ctx.dist.P,
                    false,
                    ctx.series.snapshot_times,
                    ctx.series.snapshots};
}

result_set finish_results(simulation& ctx) {
  // Node by node, each on its own: shared out in rows among the threads
  // that the walk has started (the files are written by these too).
  const int n1 = ctx.lat.Nodes1D;
  [[maybe_unused]] const int team = started_team();
#pragma omp parallel for schedule(static) if (team > 1 && n1 >= parallel_min_sites) \
    num_threads(team)
  for (int p = 0; p < n1; ++p)
    for (int n = p * n1; n < (p + 1) * n1; ++n) ctx.dist.P_av[n] = ctx.dist.P_av[n] / ctx.instants;
  return results_of(ctx);
}

}  // namespace duowalk
