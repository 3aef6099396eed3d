/*
 * Works out how long a run still has to go and paints it as one line on standard error. The cost
 * table is built once from the walk; each finished instant appends its duration, and the fit
 * matches the two by index. So instant_done has to be called once per instant, in order from the
 * first. When standard output is the same terminal, console_line has to enclose what is printed
 * there, or text and bar would run into each other.
 */
#include "app/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace duowalk {

instant_costs costs_of(const walk& w, int realisations) {
  const int n1 = 2 * w.N + 1;
  // The bounds start inside out, so the first point sets both ends of each range.
  int lo1 = w.N, hi1 = -w.N, lo2 = w.N, hi2 = -w.N;
  for (const point& p : w.points) {
    lo1 = std::min(lo1, p.i);
    hi1 = std::max(hi1, p.i);
    lo2 = std::min(lo2, p.j);
    hi2 = std::max(hi2, p.j);
  }
  const double x_states = (w.S_x ? 1 : 0) + (w.E_f ? 4 : 0);  // walker 1's position states
  const double y_states = w.S_y ? 1 : 0;
  instant_costs c;
  for (int t = 0; t <= w.steps; ++t) {
    // A single starting site with N = 50 gives widths 1, 3, 5 and so on, reaching 2N + 1 = 101 at
    // t = 50 and staying there.
    const double w1 = std::min(n1, std::max(1, hi1 - lo1 + 1 + 2 * t));
    const double w2 = std::min(n1, std::max(1, hi2 - lo2 + 1 + 2 * t));
    c.nodes.push_back(w1 * w2);
    // The discord's outcomes: one rank-4 state of walker 2 per position of walker 1.
    const double outcomes = w.discord ? w1 * w2 * 16.0 : 0.0;
    c.cubes.push_back(x_states * w1 * w1 * w1 + y_states * w2 * w2 * w2 + outcomes);
  }
  // The length is taken before the vectors grow, so each further realisation copies the first
  // one's costs.
  const std::size_t one = c.nodes.size();
  for (int r = 1; r < realisations; ++r)
    for (std::size_t t = 0; t < one; ++t) {
      c.nodes.push_back(c.nodes[t]);
      c.cubes.push_back(c.cubes[t]);
    }
  return c;
}

double seconds_left(const instant_costs& c, const std::vector<double>& seconds) {
  const std::size_t done = seconds.size();
  if (done == 0 || done >= c.nodes.size()) return 0.0;
  // Normal equations of the fit, on the instants after the first (which
  // also starts the threads and maps the state's first pages).
  double nn = 0, nc = 0, cc = 0, ns = 0, cs = 0, total = 0;
  for (std::size_t t = 0; t < done; ++t) total += seconds[t];
  for (std::size_t t = done > 1 ? 1 : 0; t < done; ++t) {
    nn += c.nodes[t] * c.nodes[t];
    nc += c.nodes[t] * c.cubes[t];
    cc += c.cubes[t] * c.cubes[t];
    ns += c.nodes[t] * seconds[t];
    cs += c.cubes[t] * seconds[t];
  }
  double a = 0, b = 0;
  const double det = nn * cc - nc * nc;
  // The determinant lies between 0 and nn * cc, and near 0 the two costs are proportional and
  // cannot be told apart. One sample alone does this, so after one or two instants a and b stay 0
  // and the mean at the end decides.
  if (det > 1e-9 * nn * cc && cc > 0) {
    a = (ns * cc - cs * nc) / det;
    b = (cs * nn - ns * nc) / det;
  }
  if (!(a >= 0 && b >= 0)) {
    // One term alone: the one that fits better, or the nodes when the
    // switches ask for no decomposition.
    const double a_only = nn > 0 ? ns / nn : 0, b_only = cc > 0 ? cs / cc : 0;
    double err_a = 0, err_b = 0;
    for (std::size_t t = done > 1 ? 1 : 0; t < done; ++t) {
      err_a += std::pow(seconds[t] - a_only * c.nodes[t], 2);
      err_b += std::pow(seconds[t] - b_only * c.cubes[t], 2);
    }
    a = cc == 0 || err_a <= err_b ? a_only : 0;
    b = a == 0 ? b_only : 0;
  }
  double left = 0;
  for (std::size_t t = done; t < c.nodes.size(); ++t) left += a * c.nodes[t] + b * c.cubes[t];
  // Without a usable prediction the mean duration stands for each coming instant: 2 done in 0.4 s
  // out of 12 leave 0.2 * 10 = 2 s.
  if (!(left > 0) && total > 0) left = total / done * static_cast<double>(c.nodes.size() - done);
  return left;
}

std::string format_seconds(double d) {
  char buf[32];
  // Written as a negation so that NaN becomes 0 too, not just negative values.
  if (!(d >= 0)) d = 0;
  if (d < 60) {
    // Three significant figures, down to a microsecond.
    const int digits = d >= 10 ? 1 : d >= 1 ? 2 : d >= 0.1 ? 3 : d >= 0.01 ? 4 : d >= 0.001 ? 5 : 6;
    std::snprintf(buf, sizeof buf, "%.*fs", digits, d);
    // A value just under a minute can round up in print: 59.96 comes out as "60.0s" and is
    // replaced by "1m00s".
    if (buf[0] == '6' && buf[1] == '0' && buf[2] == '.') std::snprintf(buf, sizeof buf, "1m00s");
  } else if (d < 3600) {
    // Rounded to whole seconds before the split, so the seconds part never shows 60: 119.6 becomes
    // 120 and prints "2m00s".
    const int s = static_cast<int>(std::lround(d));
    std::snprintf(buf, sizeof buf, "%dm%02ds", s / 60, s % 60);
  } else {
    const int m = static_cast<int>(std::lround(d / 60));
    std::snprintf(buf, sizeof buf, "%dh%02dm", m / 60, m % 60);
  }
  return buf;
}

namespace {

// Columns of the terminal on standard error (80 when it does not say).
int terminal_columns() {
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace

// A line that fills the last column wraps on some terminals: the words
// shorten first, then the bar gives way.
std::string bar_text(double per_instant, double left, int done, int instants, int columns) {
  const std::string per = format_seconds(per_instant), rest = format_seconds(left);
  char tail[96];
  const int room = columns - 1;
  // Instants are numbered from 0, so the first one done shows as 0 and the last as instants - 1.
  std::snprintf(tail, sizeof tail, " instant %d/%d  %s/instant  %s left", done - 1, instants - 1,
                per.c_str(), rest.c_str());
  std::string text = tail;
  if (room - static_cast<int>(text.size()) - 2 < 5) {
    std::snprintf(tail, sizeof tail, " %d/%d %s/inst %s left", done - 1, instants - 1, per.c_str(),
                  rest.c_str());
    text = tail;
  }
  const int width = std::min(30, room - static_cast<int>(text.size()) - 2);
  // Below five cells the bar is dropped and the text, less its leading space, is cut to the room
  // there is. A negative room must become 0 here, since as a size_t it would be huge and cut
  // nothing.
  if (width < 5) return text.substr(1, static_cast<std::size_t>(std::max(0, room)));
  // Rounded down, so the bar is full only at the end: width 30 with 50 of 101 done fills 1500 /
  // 101 = 14 cells. instants must not be 0, and done must not exceed it, or the fill would run
  // past the closing bracket.
  const int filled = static_cast<int>(static_cast<long long>(width) * done / instants);
  std::string line(static_cast<std::size_t>(width) + 2, '.');
  line.front() = '[';
  line.back() = ']';
  std::fill_n(line.begin() + 1, filled, '#');
  line += text;
  return line;
}

std::unique_ptr<progress_bar> progress_bar::for_terminal(const walk& w, int realisations) {
  if (!isatty(STDERR_FILENO)) return nullptr;
  auto bar = std::make_unique<progress_bar>();
  bar->shared_terminal_ = isatty(STDOUT_FILENO) != 0;
  bar->costs_ = costs_of(w, realisations);
  return bar;
}

void progress_bar::draw() {
  // Back to the first column and erase to the end of the line, so a shorter text leaves nothing of
  // a longer one behind.
  std::fprintf(stderr, "\r\033[K%s", bar_.c_str());
  std::fflush(stderr);
  drawn_ = true;
  last_draw_ = std::chrono::steady_clock::now();
}

void progress_bar::instant_done(int done, int instants) {
  const auto now = std::chrono::steady_clock::now();
  seconds_.push_back(std::chrono::duration<double>(now - last_instant_).count());
  last_instant_ = now;
  // Durations are recorded at every call but drawn at most about five times a second, which also
  // limits how often the fit is run over all past instants. The first and last instants are drawn
  // regardless.
  if (done == instants || !drawn_ || now - last_draw_ >= std::chrono::milliseconds(200)) {
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    bar_ = bar_text(elapsed / done, seconds_left(costs_, seconds_), done, instants,
                    terminal_columns());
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
    // The printed line has to leave the buffer before the bar returns below it; the bar comes back
    // with its old text, without a new estimate.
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
