#include "app/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace duowalk {

namespace {

struct progress_state {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_draw{};
  std::string bar;  // the last line drawn
  bool drawn = false;
  // Standard output shares the terminal: the bar is taken off before each of
  // its per-instant lines and put back after it, so the two never mix.
  bool shared_terminal = false;
};

std::string format_seconds(double s) {
  char buf[32];
  if (s < 60)
    std::snprintf(buf, sizeof buf, "%.1fs", s);
  else if (s < 3600)
    std::snprintf(buf, sizeof buf, "%dm%02ds", static_cast<int>(s) / 60, static_cast<int>(s) % 60);
  else
    std::snprintf(buf, sizeof buf, "%dh%02dm", static_cast<int>(s) / 3600,
                  (static_cast<int>(s) % 3600) / 60);
  return buf;
}

// "[####......] instant t/T  0.3s/instant  12.0s left" after instant t.
std::string bar_text(const progress_state& st, const simulation& c, int t) {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - st.start).count();
  const int done = t + 1;
  const double per = elapsed / done;
  const int width = 30;
  const int filled = static_cast<int>(static_cast<long long>(width) * done / c.steps);
  char bar[width + 1];
  for (int k = 0; k < width; ++k) bar[k] = k < filled ? '#' : '.';
  bar[width] = '\0';
  char line[160];
  std::snprintf(line, sizeof line, "[%s] instant %d/%d  %s/instant  %s left", bar, t, c.steps - 1,
                format_seconds(per).c_str(), format_seconds(per * (c.steps - done)).c_str());
  return line;
}

void draw(progress_state& st) {
  std::fprintf(stderr, "\r\033[K%s", st.bar.c_str());
  std::fflush(stderr);
  st.drawn = true;
  st.last_draw = std::chrono::steady_clock::now();
}

}  // namespace

void attach_progress(simulation& ctx) {
  if (!isatty(STDERR_FILENO)) return;
  auto st = std::make_shared<progress_state>();
  st->shared_terminal = isatty(STDOUT_FILENO) != 0;
  if (st->shared_terminal) {
    ctx.on_console_line = [st](const simulation&, int, bool before) {
      if (!st->drawn) return;
      if (before) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
      } else {
        std::fflush(stdout);
        draw(*st);
      }
    };
  }
  ctx.on_instant = [st](const simulation& c, int t) {
    st->bar = bar_text(*st, c, t);
    const bool last = t + 1 == c.steps;
    const auto now = std::chrono::steady_clock::now();
    if (last || !st->drawn || now - st->last_draw >= std::chrono::milliseconds(200)) {
      if (st->shared_terminal) std::fflush(stdout);
      draw(*st);
    }
  };
}

void finish_progress(simulation& ctx) {
  if (!ctx.on_instant) return;
  std::fflush(stdout);
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  ctx.on_instant = nullptr;
  ctx.on_console_line = nullptr;
}

}  // namespace duowalk
