/*
 * Draws a one-line progress bar on stderr from the callback ctx.on_instant, which attach_progress
 * installs only when stderr is a terminal. The callback shares ownership of the timing state, so
 * that state lives as long as the callback does. finish_progress erases the line and drops the
 * callback.
 */
#include "run/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace duowalk {

namespace {

struct progress_state {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_draw{};
  bool drawn = false;
};

// Fractions are cut off from one minute up: 75.9 gives 1m15s, 3725 gives 1h02m.
void format_seconds(char* buf, std::size_t size, double s) {
  if (s < 60)
    std::snprintf(buf, size, "%.1fs", s);
  else if (s < 3600)
    std::snprintf(buf, size, "%dm%02ds", static_cast<int>(s) / 60, static_cast<int>(s) % 60);
  else
    std::snprintf(buf, size, "%dh%02dm", static_cast<int>(s) / 3600,
                  (static_cast<int>(s) % 3600) / 60);
}

}  // namespace

void attach_progress(context& ctx) {
  if (!isatty(STDERR_FILENO)) return;
  auto st = std::make_shared<progress_state>();
  ctx.on_instant = [st](const context& c, int t) {
    const auto now = std::chrono::steady_clock::now();
    const bool last = t + 1 == c.steps;
    // Redraws are at least 200 ms apart, except that the first call and the last instant draw
    // regardless.
    if (!last && st->drawn && now - st->last_draw < std::chrono::milliseconds(200)) return;
    st->last_draw = now;
    st->drawn = true;
    const double elapsed = std::chrono::duration<double>(now - st->start).count();
    const int done = t + 1;
    const double per = elapsed / done;
    // Extrapolates the mean so far: 20 of 50 instants in 10 s give 0.5 s each and 15 s left.
    const double left = per * (c.steps - done);
    const int width = 30;
    // The product is taken in long long so that a large step count cannot overflow int.
    const int filled = static_cast<int>(static_cast<long long>(width) * done / c.steps);
    char bar[width + 1];
    for (int k = 0; k < width; ++k) bar[k] = k < filled ? '#' : '.';
    bar[width] = '\0';
    char per_text[32], left_text[32];
    format_seconds(per_text, sizeof per_text, per);
    format_seconds(left_text, sizeof left_text, left);
    std::fprintf(stderr, "\r\033[K[%s] instant %d/%d  %s/instant  %s left", bar, t, c.steps - 1,
                 per_text, left_text);
    std::fflush(stderr);
  };
}

void finish_progress(context& ctx) {
  if (!ctx.on_instant) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  ctx.on_instant = nullptr;
}

}  // namespace duowalk
