#include "io/parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "base/input_error.h"
#include "model/initial_state.h"
#include "model/records.h"
#include "model/walk_checks.h"
#include "model/walk_warnings.h"

namespace duowalk {

namespace {

using fault = record_fault;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Words of a line separated by blanks or tabs.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Largest parameter file read, far beyond any real one: a file that grows
// while it is read must not exhaust the memory.
constexpr std::size_t max_file_bytes = std::size_t{64} << 20;

file_kind kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return file_kind::fifo;
  if (S_ISCHR(mode)) return file_kind::character_device;
  if (S_ISBLK(mode)) return file_kind::block_device;
  if (S_ISDIR(mode)) return file_kind::folder;
  if (S_ISSOCK(mode)) return file_kind::socket;
  return file_kind::other;
}

// The whole file as bytes. Only a regular file is read: a FIFO or a device
// could block the reader or never end. The path is opened without blocking
// (opening a FIFO would otherwise wait for a writer), looked at, and read
// with blocking reads once it is known to be a regular file.
std::string read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw input_error(unreadable_message(path, std::strerror(errno)));
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } const guard{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw input_error(unreadable_message(path, std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) throw input_error(not_regular_message(path, kind_of(st.st_mode)));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    throw input_error(unreadable_message(path, std::strerror(errno)));
  std::string text;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw input_error(unreadable_message(path, std::strerror(errno)));
    }
    if (n == 0) break;
    if (text.size() + static_cast<std::size_t>(n) > max_file_bytes)
      throw input_error(unreadable_message(path, "it is larger than 64 MiB"));
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

// The text's lines, split on LF, each without one trailing CR.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

struct reader {
  std::string file;
  std::vector<std::string> lines;
  reader_settings settings;
  std::size_t next = 0;  // line of the next record
  double scratch = 0.0;  // the one value that every scalar record passes through
  // The warnings of how the file's text is read, in reading order; given
  // with the walk's own once the whole file is read.
  std::vector<walk_warning> warned;
};

// One line of the echo of what was read.
[[gnu::format(printf, 2, 3)]] void say(const reader& rd, const char* format, ...) {
  if (rd.settings.echo == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(rd.settings.echo, format, args);
  va_end(args);
}

// Text of the file as a message shows it: at most 60 bytes, control bytes as '?'.
std::string shown(const std::string& text) {
  std::string s = text.size() > 60 ? text.substr(0, 60) : text;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text.size() > 60 ? s + "..." : s;
}

template <class... A>
[[noreturn]] void fail(const reader& rd, int r, fault f, A... args) {
  throw input_error(record_message(rd.file, r, f, args...));
}

template <class... A>
void warn(reader& rd, int r, record_warning w, A... args) {
  rd.warned.push_back({r, warning_message(rd.file, r, w, args...)});
}

// A number in a form that strtod takes but a reader of the file may well
// not expect: hexadecimal ("0x10" is 16), or a whole number with a leading 0
// that C's own integer reading would take as octal ("010" is 10 here, 8
// there; below 8 the two agree).
void warn_form(reader& rd, int r, const std::string& word, double v, const std::string& where) {
  const std::size_t i = word[0] == '+' || word[0] == '-' ? 1 : 0;
  if (word.size() < i + 2 || word[i] != '0') return;
  const bool hex = word[i + 1] == 'x' || word[i + 1] == 'X';
  const bool digits = word.find_first_not_of("0123456789", i) == std::string::npos;
  if (hex)
    warn(rd, r, record_warning::number_in_hexadecimal, shown(word).c_str(), where.c_str(), v);
  else if (digits && std::fabs(v) >= 8.0)
    warn(rd, r, record_warning::number_with_leading_zero, shown(word).c_str(), where.c_str(), v);
}

// Numbers of record r's line (a list record's entries named as such in
// warnings); checks that its separator line follows.
std::vector<double> take_numbers(reader& rd, int r, bool list = false) {
  if (rd.next >= rd.lines.size()) fail(rd, r, fault::missing, r - 1);
  const std::string& line = rd.lines[rd.next];
  const std::vector<std::string> words = words_of(line);
  if (words.empty()) fail(rd, r, fault::empty_line);
  if (is_blank(line[0])) fail(rd, r, fault::no_label);

  std::vector<double> values;
  values.reserve(words.size() - 1);
  for (std::size_t w = 1; w < words.size(); ++w) {
    const char* text = words[w].c_str();
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The whole word must be the number: a NUL byte inside it ends the C string early.
    if (end == text || end != text + words[w].size())
      fail(rd, r, fault::not_a_number, shown(words[w]).c_str());
    if (!std::isfinite(v)) fail(rd, r, fault::not_finite, shown(words[w]).c_str());
    warn_form(rd, r, words[w], v, list ? entry_name(static_cast<int>(w) - 1) : "");
    values.push_back(v);
  }

  // The last record needs no separator: whatever follows it is not read.
  if (r < record_count && rd.next + 1 < rd.lines.size()) {
    const std::string& sep = rd.lines[rd.next + 1];
    if (words_of(sep).size() > 1) {
      fail(rd, r, fault::no_separator, shown(sep).c_str());
    }
  }
  rd.next += 2;
  return values;
}

// A scalar record: its one number, or the value of the scalar record before it
// when the line holds none (noted on standard error when `note` is set).
double scalar(reader& rd, int r, bool note = true) {
  const std::vector<double> v = take_numbers(rd, r);
  if (v.size() > 1) fail(rd, r, fault::too_many_numbers, static_cast<int>(v.size()));
  if (v.empty()) {
    if (r == 1) fail(rd, r, fault::no_number);
    if (note && rd.settings.notes != nullptr)
      std::fprintf(rd.settings.notes, "duowalk: note: %s\n",
                   record_message(rd.file, r, fault::kept_value, rd.scratch).c_str());
  } else {
    rd.scratch = v[0];
  }
  return rd.scratch;
}

// A list record of exactly `count` numbers, the count given by record count_record.
std::vector<double> list(reader& rd, int r, int count, int count_record) {
  std::vector<double> v = take_numbers(rd, r, true);
  if (v.size() != static_cast<std::size_t>(count))
    fail(rd, r, fault::count_mismatch, count, count_record, static_cast<int>(v.size()));
  return v;
}

// The value truncated toward zero, which must fit an int.
int to_int(const reader& rd, int r, double v, const std::string& where = "") {
  if (!(v > -2147483649.0 && v < 2147483648.0)) fail(rd, r, fault::not_an_int, v, where.c_str());
  return static_cast<int>(v);
}

int to_count(const reader& rd, int r, double v) {
  const int c = to_int(rd, r, v);
  if (c < 0) fail(rd, r, fault::negative, v);
  return c;
}

// Walker positions, each in -N..N.
std::vector<int> to_positions(const reader& rd, int r, const std::vector<double>& v, int N) {
  std::vector<int> p(v.size());
  for (std::size_t k = 0; k < v.size(); ++k) {
    p[k] = to_int(rd, r, v[k], entry_name(static_cast<int>(k)));
    check_position(rd.file, r, static_cast<int>(k), p[k], N);
  }
  return p;
}

// An on/off switch of record r, given as v: only a value that cuts to 1 is
// on; a value other than 0 and 1 is warned about where the walk uses it.
bool switch_of(reader& rd, int r, double v, bool used = true) {
  const bool on = to_int(rd, r, v) == 1;
  if (used && v != 0.0 && v != 1.0)
    warn(rd, r, record_warning::switch_not_0_or_1, v, on ? "on" : "off");
  return on;
}

// Records 10 to 30 (walker 1) or 31 to 51 (walker 2): links, coins and ends;
// `own`: the line is walker w's own (walker 2's switches are used only then).
void read_walker(reader& rd, int N, line& line, int w, bool own) {
  const int base = w == 1 ? 10 : 31;

  line.link_rate = scalar(rd, base);
  say(rd, "index_brokenlink_imp_%d = %lf \n", w, line.link_rate);

  const double links = scalar(rd, base + 1);
  const int link_count = to_count(rd, base + 1, links);
  say(rd, "number of fixed broken links %s particle = %lf \n", w == 1 ? "1st" : "2nd", links);

  const std::vector<double> link_values = list(rd, base + 2, link_count, base + 1);
  line.broken_links = to_positions(rd, base + 2, link_values, N);
  for (double v : link_values) say(rd, "fixed broken link %c = %lf\n", w == 1 ? 'i' : 'j', v);

  const double coin_value = scalar(rd, base + 3);
  line.coin = static_cast<coin_kind>(to_int(rd, base + 3, coin_value));
  say(rd, "coin%d = %lf \n", w, coin_value);

  // Only 1 turns the per-step coin on.
  const double varying_value = scalar(rd, base + 4);
  const bool varying = switch_of(rd, base + 4, varying_value, own);
  line.per_step_coin = varying;
  say(rd, "varying_coin_each_step_%d = %lf \n", w, varying_value);
  // Inherited debugging lines of walker 2's per-step coin, kept because
  // readers of the console output expect them.
  if (w == 2) say(rd, "What's up 1?\n");
  if (varying && w == 2) {
    say(rd, "What's up 2?\n");
    say(rd, "pos_coin[0] = %d\n", code_of(coin_kind::per_step));  // at every position
  }

  // The six bounds of the per-step coin; read and dropped when it is not used.
  for (int m = 0; m < 6; ++m) {
    const double bound = scalar(rd, base + 5 + m, varying);
    if (!varying) continue;
    line.per_step_bounds[m] = bound;
    if (w == 2) say(rd, "range2_fixed[0][%d] = %lf \n", m, bound);
  }

  line.impurity_rate = scalar(rd, base + 11);
  say(rd, "index_coin_imp_%d = %lf \n", w, line.impurity_rate);

  const double ranged = scalar(rd, base + 12);
  const int range_count = to_count(rd, base + 12, ranged);
  say(rd, "number of fixed coins for %s walker = %lf \n", w == 1 ? "first" : "second", ranged);

  const std::vector<int> positions =
      to_positions(rd, base + 13, list(rd, base + 13, range_count, base + 12), N);
  line.range_coins.clear();
  for (const int p : positions) line.range_coins.emplace_back(p, angle_bounds{});
  for (int m = 0; m < 6; ++m) {
    const std::vector<double> bounds = list(rd, base + 14 + m, range_count, base + 12);
    for (std::size_t k = 0; k < bounds.size(); ++k) line.range_coins[k].second[m] = bounds[k];
  }

  // Only 1 puts up the walls.
  line.walls = switch_of(rd, base + 20, scalar(rd, base + 20), own);
}

// The echo of the initial state as it is placed point by point: the
// normaliser and the running total probability after each point, summed
// over the lattice in node and coin order as the state holds it (no two
// points share a node and coin, which the reader refuses). When that would
// be quadratic in a large lattice, the placed weights are tallied instead
// (the same total up to rounding).
void echo_initial_state(const reader& rd, int N, const std::vector<point>& points,
                        const point_weights& w) {
  if (rd.settings.echo == nullptr) return;
  const double normalizer = w.scaled_norm / w.scale;
  const long long n1 = 2 * static_cast<long long>(N) + 1;
  const double slots = static_cast<double>(n1 * n1) * 4.0;
  const bool whole_sum = static_cast<double>(points.size()) * slots <= 5e7;
  std::map<long long, complex> placed;  // by slot, node index * 4 + coin: for the whole sum
  double tally = 0.0;
  for (const point& p : points) {
    say(rd, "normalizer = %lf\n", normalizer);
    const complex a = normalised_amplitude(p, w);
    tally += c_abs_sq(a);
    double total = 0.0;
    if (whole_sum) {
      placed[((p.i + N) * n1 + (p.j + N)) * 4 + p.coin] = a;
      for (const auto& slot : placed) total += c_abs_sq(slot.second);
    }
    say(rd, "prob test = %lf\n", whole_sum ? total : tally);
  }
}

// What follows the last record read: its number, and the first line after
// it that is not read (0: none).
struct file_end {
  int last_record = record_count;
  int unread_line = 0;
};

// What the reader warns about once the whole file is read, on the notes
// stream, in record order: of a record, how its text is read first, then
// what its values do in the walk.
void warn_about(reader& rd, const walk& d, const switch_codes& v, const file_end& end) {
  if (rd.settings.notes == nullptr) return;
  if (end.unread_line > 0)
    warn(rd, end.last_record, record_warning::content_after_last, end.unread_line,
         shown(rd.lines[static_cast<std::size_t>(end.unread_line - 1)]).c_str());
  std::vector<walk_warning> all = std::move(rd.warned);
  for (walk_warning& w : walk_warnings(d, rd.file, v)) all.push_back(std::move(w));
  std::stable_sort(all.begin(), all.end(), [](const walk_warning& a, const walk_warning& b) {
    return a.record < b.record;
  });
  for (const walk_warning& w : all)
    std::fprintf(rd.settings.notes, "duowalk: warning: %s\n", w.message.c_str());
}

// Whether line k is a record line of that label.
bool has_label(const reader& rd, std::size_t k, const char* label) {
  if (k >= rd.lines.size() || rd.lines[k].empty() || is_blank(rd.lines[k][0])) return false;
  const std::vector<std::string> words = words_of(rd.lines[k]);
  return !words.empty() && words[0] == label;
}

// Record 62, the collision phase, where the file goes on with it (after
// record 61's separator line, or right after record 61), then the first line
// of whatever else follows: the separator line of the last record read may
// hold a word of its own, anything else is not read.
file_end read_optional_records(reader& rd, walk& d) {
  file_end end;
  const std::size_t separator = rd.next - 1;  // record 61 took its line and this one
  if (has_label(rd, separator, record_label(last_record))) rd.next = separator;
  if (has_label(rd, rd.next, record_label(last_record))) {
    const std::vector<double> v = take_numbers(rd, last_record);
    if (v.empty()) fail(rd, last_record, fault::no_number);
    if (v.size() > 1) fail(rd, last_record, fault::too_many_numbers, static_cast<int>(v.size()));
    d.collision_phase = v[0];
    say(rd, "collision_phase = %lf \n", d.collision_phase);
    end.last_record = last_record;
  }
  // rd.next is past the last record's separator line, which is only one if
  // it holds at most one word.
  std::size_t k = rd.next - 1;
  if (k < rd.lines.size() && words_of(rd.lines[k]).size() <= 1) ++k;
  for (; k < rd.lines.size(); ++k)
    if (!words_of(rd.lines[k]).empty()) {
      end.unread_line = static_cast<int>(k) + 1;
      break;
    }
  return end;
}

// The size check of the settings, its message given the file's name.
void check_size(const reader& rd, const walk& d, bool whole) {
  if (!rd.settings.size) return;
  try {
    rd.settings.size(d, whole);
  } catch (const input_error& e) {
    throw input_error(rd.file + ": " + e.what());
  }
}

}  // namespace

walk read_parameter_file(const std::string& path, const reader_settings& settings) {
  return read_parameter_text(read_file(path), path, settings);
}

walk read_parameter_text(const std::string& text, const std::string& name,
                         const reader_settings& settings) {
  reader rd{name, split_lines(text), settings, 0, 0.0, {}};
  walk d;
  d.points.clear();

  d.N = to_count(rd, 1, scalar(rd, 1));
  check_half_width(rd.file, d.N);
  say(rd, " M = %d \n", d.N);

  const double steps_value = scalar(rd, 2);
  d.steps = to_count(rd, 2, steps_value);
  check_steps(rd.file, d.steps, steps_value);
  say(rd, " steps = %d \n", d.steps);

  const int P = to_count(rd, 3, scalar(rd, 3));
  say(rd, " points = %d \n", P);
  const std::vector<int> i_values = to_positions(rd, 4, list(rd, 4, P, 3), d.N);
  d.points.resize(static_cast<std::size_t>(P));  // sized once the line holds that many
  for (int k = 0; k < P; ++k) d.points[k].i = i_values[k];
  for (int k = 0; k < P; ++k) say(rd, "i[%d] = %d\n", k, d.points[k].i);
  const std::vector<int> j_values = to_positions(rd, 5, list(rd, 5, P, 3), d.N);
  for (int k = 0; k < P; ++k) d.points[k].j = j_values[k];
  for (int k = 0; k < P; ++k) say(rd, "j[%d] = %d\n", k, d.points[k].j);
  const std::vector<double> coins = list(rd, 6, P, 3);
  for (int k = 0; k < P; ++k) {
    d.points[k].coin = to_int(rd, 6, coins[k], entry_name(k));
    check_point_coin(rd.file, k, d.points[k].coin);
  }
  check_distinct_points(rd.file, d.points);
  for (int k = 0; k < P; ++k) say(rd, "c[%d] = %d\n", k, d.points[k].coin);
  const std::vector<double> re = list(rd, 7, P, 3);
  for (int k = 0; k < P; ++k) d.points[k].re = re[k];
  for (int k = 0; k < P; ++k) say(rd, "v.re[%d] = %lf\n", k, d.points[k].re);
  const std::vector<double> im = list(rd, 8, P, 3);
  for (int k = 0; k < P; ++k) d.points[k].im = im[k];
  for (int k = 0; k < P; ++k) say(rd, "v.im[%d] = %lf\n", k, d.points[k].im);
  check_amplitudes(rd.file, d.points);
  const point_weights weights = weigh(d.points);

  const int line_code = to_int(rd, 9, scalar(rd, 9));
  d.different_line = static_cast<line_mode>(line_code);
  say(rd, "different_line = %d \n", line_code);
  // The lattice and the walk must fit before the rest is read.
  check_size(rd, d, false);

  read_walker(rd, d.N, d.walker1, 1, true);
  read_walker(rd, d.N, d.walker2, 2, own_line_2(d));
  echo_initial_state(rd, d.N, d.points, weights);

  const int dim = to_count(rd, 52, scalar(rd, 52));
  say(rd, "dim = %d \n", dim);
  const std::vector<int> ti = to_positions(rd, 53, list(rd, 53, dim, 52), d.N);
  d.targets.resize(static_cast<std::size_t>(dim));  // sized once the line holds that many
  for (int k = 0; k < dim; ++k) {
    d.targets[k].i = ti[k];
    say(rd, "i_0[%d] = %d\n", k, d.targets[k].i);
  }
  const std::vector<int> tj = to_positions(rd, 54, list(rd, 54, dim, 52), d.N);
  for (int k = 0; k < dim; ++k) {
    d.targets[k].j = tj[k];
    say(rd, "j_0[%d] = %d\n", k, d.targets[k].j);
  }

  const int hitting_code = to_int(rd, 55, scalar(rd, 55));
  d.hitting = static_cast<hitting_mode>(hitting_code);
  say(rd, "m_options = %d\n", hitting_code);
  // Only 1 switches an observable on.
  switch_codes raw;
  struct named_switch {
    bool* field;
    int* value;
    const char* name;
  };
  int ent_form = 0;
  const named_switch switches[] = {{&d.S_x, &raw.S_x, "vn_x"},
                                   {&d.S_y, &raw.S_y, "vn_y"},
                                   {&d.Iv_xy, &raw.Iv_xy, "vn_m_info"},
                                   {&d.discord, &raw.discord, "q_discord"},
                                   {&d.E_f, &ent_form, "ent_form"}};
  int r = 56;
  for (const named_switch& s : switches) {
    const double v = scalar(rd, r);
    *s.value = to_int(rd, r, v);
    *s.field = switch_of(rd, r, v);
    say(rd, "%s = %lf \n", s.name, v);
    ++r;
  }

  d.display = switch_of(rd, 61, scalar(rd, 61));
  check_size(rd, d, true);
  const file_end end = read_optional_records(rd, d);
  warn_about(rd, d, raw, end);
  return d;
}

}  // namespace duowalk
