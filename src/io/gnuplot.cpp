#include "io/gnuplot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "model/observables.h"
#include "io/result_files.h"
#include "model/state.h"

namespace duowalk {

namespace {

const char* const display_command = "gnuplot -persistent";
const char* const picture_command = "gnuplot";

// A gnuplot that vanishes must not kill the run through SIGPIPE: the write
// then fails with EPIPE instead. Taken after the child is started, so gnuplot
// itself keeps the default disposition; the previous one comes back at the end.
class sigpipe_ignored {
 public:
  sigpipe_ignored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    active_ = sigaction(SIGPIPE, &ignore, &previous_) == 0;
  }
  ~sigpipe_ignored() {
    if (active_) sigaction(SIGPIPE, &previous_, nullptr);
  }
  sigpipe_ignored(const sigpipe_ignored&) = delete;
  sigpipe_ignored& operator=(const sigpipe_ignored&) = delete;

 private:
  struct sigaction previous_ {};
  bool active_ = false;
};

// Why a gnuplot process did not do its work; empty when it did.
std::string process_fault(bool write_failed, int write_errno, int status) {
  char buf[160];
  if (status == -1) {
    std::snprintf(buf, sizeof buf, "could not wait for gnuplot (%s)", std::strerror(errno));
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    std::snprintf(buf, sizeof buf, "gnuplot was not found on the search path");
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    std::snprintf(buf, sizeof buf, "gnuplot ended with status %d", WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    std::snprintf(buf, sizeof buf, "gnuplot was stopped by signal %d", WTERMSIG(status));
  } else if (write_failed) {
    std::snprintf(buf, sizeof buf, "gnuplot stopped reading its commands (%s)",
                  std::strerror(write_errno));
  } else {
    return {};
  }
  return buf;
}

// Starts `command` with a pipe to its input, sends `commands` and waits for
// it. Returns the fault, empty on success.
std::string run_gnuplot(const char* command, const std::string& commands) {
  std::fflush(stdout);  // the child shares our standard output
  std::FILE* pipe = popen(command, "w");
  if (pipe == nullptr) {
    return std::string("could not start gnuplot (") + std::strerror(errno) + ")";
  }
  sigpipe_ignored guard;  // until the pipe is closed and the child waited for
  const std::size_t written = std::fwrite(commands.data(), 1, commands.size(), pipe);
  const bool write_failed = written != commands.size() || std::fflush(pipe) != 0;
  const int write_errno = write_failed ? errno : 0;
  const int status = pclose(pipe);
  return process_fault(write_failed, write_errno, status);
}

void display(const char* path, const std::string& commands) {
  const std::string fault = run_gnuplot(display_command, commands);
  if (!fault.empty())
    std::fprintf(stderr, "duowalk: note: %s; the display of %s is skipped\n", fault.c_str(), path);
}

std::string format(const char* fmt, int a, int b, int c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

std::string with_path(const char* fmt, const char* path) {
  const int n = std::snprintf(nullptr, 0, fmt, path);
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), fmt, path);
  s.pop_back();
  return s;
}

// ---- PNG pictures ----

// What a series file's second column measures, with its unit.
std::string axis_label(const observable& o) {
  std::string label = o.quantity;
  if (o.unit != nullptr) label = label + " (" + o.unit + ")";
  return label;
}

// The range gnuplot should show for values as the files print them (six
// decimals); a flat series gets a margin so gnuplot need not widen it itself.
std::string value_range(std::span<const double> v, std::size_t count) {
  bool any = false;
  double lo = 0.0, hi = 0.0;
  for (std::size_t e = 0; e < count && e < v.size(); ++e) {
    if (!std::isfinite(v[e])) continue;
    const double printed = std::nearbyint(v[e] * 1e6) / 1e6;
    if (!any || printed < lo) lo = printed;
    if (!any || printed > hi) hi = printed;
    any = true;
  }
  if (!any) {
    lo = -1.0;
    hi = 1.0;
  } else if (hi - lo < 1e-9) {
    const double pad = std::fabs(lo) > 0.0 ? 0.1 * std::fabs(lo) : 1.0;
    lo -= pad;
    hi += pad;
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "[%.9g:%.9g]", lo, hi);
  return buf;
}

// Inside a single-quoted gnuplot string a quote is written twice.
std::string quoted(const char* text) {
  std::string q;
  for (const char* c = text; *c != '\0'; ++c) {
    q += *c;
    if (*c == '\'') q += '\'';
  }
  return q;
}

void add(std::string& s, const char* fmt, const char* a) { s += with_path(fmt, quoted(a).c_str()); }

// The pictures of the result files of `folder` go to folder/png.
folder_name picture_dir(const std::string& folder) { return folder_name(folder, "png"); }

// The picture of a node file, drawn into png.
void node_picture(std::string& s, const std::string& folder, const result_set& r, const char* title,
                  const char* meaning, std::span<const double> values, const std::string& png) {
  const std::string data = folder + "/" + title;
  const double edge = r.lat.N + 0.5;
  char range[64];
  std::snprintf(range, sizeof range, "[%.1f:%.1f]", -edge, edge);
  s += "reset\n";
  add(s, "set output '%s'\n", png.c_str());
  s += with_path("set title '%s", quoted(title).c_str()) + " - " + meaning + "'\n";
  s += "set xlabel 'position of walker 1 (i)'\n";
  s += "set ylabel 'position of walker 2 (j)'\n";
  s += "set cblabel 'probability'\n";
  s += std::string("set xrange ") + range + "\nset yrange " + range + "\n";
  s += "set cbrange " + value_range(values, static_cast<std::size_t>(r.lat.Nodes)) + "\n";
  s += "set size ratio -1\n";
  // An image needs a grid of at least 2 x 2 nodes; a single node is one square.
  if (r.lat.Nodes1D >= 2)
    add(s, "plot '%s' u 1:2:3 with image notitle\n", data.c_str());
  else
    add(s, "plot '%s' u 1:2:3 with points pt 5 ps 12 lc palette notitle\n", data.c_str());
  s += "unset output\n";
}

// The picture of a series file, drawn into png.
void series_picture(std::string& s, const std::string& folder, const result_set& r,
                    const observable& series, const std::string& png) {
  const std::string data = folder + "/" + series.file;
  char xrange[64];
  std::snprintf(xrange, sizeof xrange, "[0:%d]", r.instants > 1 ? r.instants - 1 : 1);
  s += "reset\n";
  add(s, "set output '%s'\n", png.c_str());
  add(s, "set title '%s'\n", series.file);
  s += "set xlabel 'instant t'\n";
  add(s, "set ylabel '%s'\n", axis_label(series).c_str());
  s += std::string("set xrange ") + xrange + "\n";
  s += "set yrange " + value_range(r.series->*series.values, static_cast<std::size_t>(r.instants)) +
       "\n";
  s += "set grid\n";
  // Few instants: mark each one, a line alone would hide a single point.
  const char* style = r.instants <= 40 ? "linespoints pt 7 ps 0.8" : "lines";
  s += with_path("plot '%s' u 1:2 with ", quoted(data.c_str()).c_str()) + style + " lw 2 notitle\n";
  s += "unset output\n";
}

// The picture of a marginal file, drawn into png: a walker's distribution as
// a space-time carpet, its position across and the instant upward, the
// probability as colour; the coincidence probability as the series it is.
void marginal_picture(std::string& s, const std::string& folder, const result_set& r,
                      const marginal_result& m, const std::string& png) {
  if (!m.per_position) {
    const observable series{.name = m.name,
                            .values = m.values,
                            .file = m.file,
                            .quantity = m.quantity,
                            .unit = nullptr,
                            .when = observable_switch::none,
                            .reads_state = false,
                            .initial = 0.0};
    series_picture(s, folder, r, series, png);
    return;
  }
  const std::string data = folder + "/" + m.file;
  const std::span<const double> values = r.series->*m.values;
  char range[160];
  std::snprintf(range, sizeof range, "set xrange [%.1f:%.1f]\nset yrange [-0.5:%.1f]\n",
                -(r.lat.N + 0.5), r.lat.N + 0.5, r.instants - 0.5);
  s += "reset\n";
  add(s, "set output '%s'\n", png.c_str());
  add(s, "set title '%s'\n", (std::string(m.file) + " - distribution of " + m.quantity).c_str());
  add(s, "set xlabel '%s'\n", m.quantity);
  s += "set ylabel 'time t (steps)'\n";
  s += "set cblabel 'probability (logarithmic scale)'\n";
  s += range;
  // A walker spreads as 1/t, so the colour is logarithmic: four decades under
  // the largest probability as the file prints it, anything less (the sites
  // out of reach, of the other parity) drawn at that floor.
  double top = 0.0;
  const std::size_t count = static_cast<std::size_t>(r.instants) * r.lat.Nodes1D;
  for (std::size_t e = 0; e < count && e < values.size(); ++e)
    if (std::isfinite(values[e])) top = std::max(top, std::nearbyint(values[e] * 1e6) / 1e6);
  if (top <= 0.0) top = 1.0;
  const double least = top * 1e-4;
  char colours[160];
  std::snprintf(colours, sizeof colours,
                "set logscale cb\nset format cb '%%g'\nset cbrange [%.9g:%.9g]\n", least, top);
  s += colours;
  std::snprintf(colours, sizeof colours, "u 2:1:($3 > %.9g ? $3 : %.9g)", least, least);
  // An image needs at least two positions and two instants.
  const char* style = r.lat.Nodes1D >= 2 && r.instants >= 2
                          ? " with image notitle\n"
                          : " with points pt 5 ps 12 lc palette notitle\n";
  s += with_path("plot '%s' ", quoted(data.c_str()).c_str()) + colours + style;
  s += "unset output\n";
}

bool make_dir(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "duowalk: error: cannot create %s: %s; no PNG pictures were made\n",
               path.c_str(), std::strerror(errno));
  return false;
}

// The pictures' folder below folder, made when missing, never through a link.
bool make_picture_dir(const folder_name& pictures) {
  struct stat st {};
  const std::string path = pictures.path();
  if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && !make_dir(path))
    return false;
  std::string fault;
  const int dir = open_folder(pictures, false, &fault);
  if (dir >= 0) {
    ::close(dir);
    return true;
  }
  std::fprintf(stderr, "duowalk: error: %s; no PNG pictures were made\n", fault.c_str());
  return false;
}

// Whether path is a regular file that starts as a PNG picture does.
bool png_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  char head[8] = {};
  const bool png = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                   ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                   std::memcmp(head, "\x89PNG\r\n\x1a\n", sizeof head) == 0;
  ::close(fd);
  return png;
}

}  // namespace

void gnu_plot3D(const lattice& lat, const char* path) {
  std::string commands = format("set dgrid3d %d %d %d \n", 2 * lat.Nodes, 2 * lat.Nodes, 1);
  commands += "set hidden3d \n";
  commands += with_path("splot '%s'  u 1:2:3 with lines \n", path);
  commands += "set output \"color.eps\"\n";
  display(path, commands);
}

void gnu_plot2D(const char* path) {
  std::string commands = with_path("set title '%s'\n", path);
  commands += with_path("plot '%s' with l\n", path);
  display(path, commands);
}

// A marginal file's carpet in a window: the position across, the instant upward.
void gnu_plot_carpet(const char* path, const char* position) {
  std::string commands = with_path("set title '%s'\n", path);
  commands += with_path("set xlabel '%s'\n", quoted(position).c_str());
  commands += "set ylabel 'time t (steps)'\n";
  commands += with_path("plot '%s' u 2:1:3 with image\n", path);
  display(path, commands);
}

bool screen_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

bool show_result_files(const std::string& folder, const lattice& lat, double total_probability,
                       const stop_request& stop, bool marginals) {
  const bool screen = screen_available();
  if (!screen)
    std::fprintf(stderr,
                 "duowalk: note: no screen (DISPLAY and WAYLAND_DISPLAY are unset), so the "
                 "results are not shown; --png draws them as pictures\n");
  const auto go_on = [&] { return !(stop && stop()); };
  for (const node_result& r : node_results) {
    if (!go_on()) return false;
    if (screen) gnu_plot3D(lat, (folder + "/" + r.file).c_str());
  }
  for (const observable& o : observables) {
    if (o.file == nullptr) continue;
    if (!go_on()) return false;
    if (screen) gnu_plot2D((folder + "/" + o.file).c_str());
  }
  for (const marginal_result& m : marginal_results) {
    if (!marginals) break;
    if (!go_on()) return false;
    const std::string path = folder + "/" + m.file;
    if (screen && m.per_position) gnu_plot_carpet(path.c_str(), m.quantity);
    if (screen && !m.per_position) gnu_plot2D(path.c_str());
  }
  std::printf("\n test = %lf\n", total_probability);
  return true;
}


write_outcome draw_result_pictures(const std::string& folder, const result_set& r,
                                   const stop_request& stop) {
  const std::string pictures_in = picture_dir(folder).path();
  if (!make_dir(folder) || !make_picture_dir(picture_dir(folder))) return write_outcome::failed;
  if (stop && stop()) return write_outcome::stopped;

  staged_files out(picture_dir(folder));
  std::string script =
      "if (strstrt(GPVAL_TERMINALS, 'pngcairo') > 0) "
      "{ set terminal pngcairo size 900,700 noenhanced } "
      "else { set terminal png size 900,700 noenhanced }\n";
  std::vector<int> pictures;
  for (const node_result& n : node_results) {
    pictures.push_back(out.expect(std::string(n.file) + ".png"));
    node_picture(script, folder, r, n.file, n.meaning, n.values(r),
                 out.temporary_path(pictures.back()));
  }
  // Each snapshot beside them, as png/Probability_Distribution_<t>.png.
  for (std::size_t k = 0; k < r.snapshot_times.size(); ++k) {
    const int t = r.snapshot_times[k];
    const std::string title = snapshot_file(t);
    const std::string meaning = "joint position probability at instant " + std::to_string(t);
    const std::size_t nodes = static_cast<std::size_t>(r.lat.Nodes);
    pictures.push_back(out.expect(title + ".png"));
    node_picture(script, folder + "/snapshots", r, title.c_str(), meaning.c_str(),
                 r.snapshots.subspan(k * nodes, nodes), out.temporary_path(pictures.back()));
  }
  for (const observable& o : observables) {
    if (o.file == nullptr) continue;
    pictures.push_back(out.expect(std::string(o.file) + ".png"));
    series_picture(script, folder, r, o, out.temporary_path(pictures.back()));
  }
  for (const marginal_result& m : marginal_results) {
    if (!r.marginals) break;
    pictures.push_back(out.expect(std::string(m.file) + ".png"));
    marginal_picture(script, folder, r, m, out.temporary_path(pictures.back()));
  }

  const std::string fault = run_gnuplot(picture_command, script);
  if (stop && stop()) return write_outcome::stopped;
  if (!fault.empty()) {
    std::fprintf(stderr, "duowalk: error: %s; no PNG picture in %s was replaced\n", fault.c_str(),
                 pictures_in.c_str());
    return write_outcome::failed;
  }
  for (const int k : pictures) {
    if (!png_file(out.temporary_path(k))) {
      std::fprintf(stderr,
                   "duowalk: error: gnuplot did not draw %s; no PNG picture in %s was replaced\n",
                   out.path(k).c_str(), pictures_in.c_str());
      return write_outcome::failed;
    }
  }
  return out.commit(stop);
}

}  // namespace duowalk
