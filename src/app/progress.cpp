#include "app/progress.h"

#include <unistd.h>

#include <cstdio>

namespace duowalk {

namespace {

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

// "[####......] instant t/T  0.3s/instant  12.0s left" after instant t = done - 1.
std::string bar_text(double elapsed, int done, int instants) {
  const double per = elapsed / done;
  const int width = 30;
  const int filled = static_cast<int>(static_cast<long long>(width) * done / instants);
  char bar[width + 1];
  for (int k = 0; k < width; ++k) bar[k] = k < filled ? '#' : '.';
  bar[width] = '\0';
  char line[160];
  std::snprintf(line, sizeof line, "[%s] instant %d/%d  %s/instant  %s left", bar, done - 1,
                instants - 1, format_seconds(per).c_str(),
                format_seconds(per * (instants - done)).c_str());
  return line;
}

}  // namespace

std::unique_ptr<progress_bar> progress_bar::for_terminal() {
  if (!isatty(STDERR_FILENO)) return nullptr;
  auto bar = std::make_unique<progress_bar>();
  bar->shared_terminal_ = isatty(STDOUT_FILENO) != 0;
  return bar;
}

void progress_bar::draw() {
  std::fprintf(stderr, "\r\033[K%s", bar_.c_str());
  std::fflush(stderr);
  drawn_ = true;
  last_draw_ = std::chrono::steady_clock::now();
}

void progress_bar::instant_done(int done, int instants) {
  const auto now = std::chrono::steady_clock::now();
  bar_ = bar_text(std::chrono::duration<double>(now - start_).count(), done, instants);
  if (done == instants || !drawn_ || now - last_draw_ >= std::chrono::milliseconds(200)) {
    if (shared_terminal_) std::fflush(stdout);
    draw();
  }
}

void progress_bar::console_line(bool before) {
  if (!shared_terminal_ || !drawn_) return;
  if (before) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  } else {
    std::fflush(stdout);
    draw();
  }
}

void progress_bar::finish() {
  std::fflush(stdout);
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
}

}  // namespace duowalk
