#include "io/parser.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "observables/hitting.h"
#include "walk/creation.h"
#include "base/input_error.h"
#include "model/records.h"
#include "topology/cycle.h"
#include "topology/reflect.h"
#include "model/lattice.h"
#include "model/reach.h"
#include "model/state.h"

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

// Largest parameter file read, far beyond any real one: a path naming a device
// or an endless stream must not exhaust the memory.
constexpr std::size_t max_file_bytes = std::size_t{64} << 20;

// The whole file as bytes.
std::string read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw input_error(unreadable_message(path, std::strerror(errno)));
  std::string text;
  char buf[1 << 16];
  std::size_t n;
  errno = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (text.size() + n > max_file_bytes) {
      std::fclose(f);
      throw input_error(unreadable_message(path, "it is larger than 64 MiB"));
    }
    text.append(buf, n);
  }
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) throw input_error(unreadable_message(path, std::strerror(err ? err : EIO)));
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
  std::size_t next = 0;  // line of the next record
  double scratch = 0.0;  // the one value that every scalar record passes through
};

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

// Numbers of record r's line; checks that its separator line follows.
std::vector<double> take_numbers(reader& rd, int r) {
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
    if (note)
      std::fprintf(stderr, "duowalk: note: %s\n",
                   record_message(rd.file, r, fault::kept_value, rd.scratch).c_str());
  } else {
    rd.scratch = v[0];
  }
  return rd.scratch;
}

// A list record of exactly `count` numbers, the count given by record count_record.
std::vector<double> list(reader& rd, int r, int count, int count_record) {
  std::vector<double> v = take_numbers(rd, r);
  if (v.size() != static_cast<std::size_t>(count))
    fail(rd, r, fault::count_mismatch, count, count_record, static_cast<int>(v.size()));
  return v;
}

std::string entry_name(int k) { return " (number " + std::to_string(k + 1) + " on the line)"; }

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
    const std::string where = entry_name(static_cast<int>(k));
    p[k] = to_int(rd, r, v[k], where);
    if (p[k] < -N || p[k] > N) fail(rd, r, fault::position_outside, v[k], where.c_str(), -N, N);
  }
  return p;
}

// The initial points of records 3 to 8.
struct initial_points {
  std::vector<int> i, j, c;
  std::vector<double> re, im;
  double weight = 0.0;  // sum of the squares, real parts first
  // The amplitudes are divided as (v * scale) / scaled_norm, scaled_norm being
  // the square root of the weight of the scaled values. The scale is 1 unless
  // the weight is so small that its squares lose precision as subnormals.
  double scale = 1.0;
  double scaled_norm = 0.0;
};

// Fills the weight and the scaled normaliser of the points.
void weigh(initial_points& pts) {
  for (double v : pts.re) pts.weight += v * v;
  for (double v : pts.im) pts.weight += v * v;
  double w = pts.weight;
  if (w < 0x1p-900) {
    // Every |v| is below 2^-450 here: scaled by 2^600 (exactly) the squares are
    // normal and far from overflow.
    pts.scale = 0x1p600;
    w = 0.0;
    for (double v : pts.re) w += (v * pts.scale) * (v * pts.scale);
    for (double v : pts.im) w += (v * pts.scale) * (v * pts.scale);
  }
  pts.scaled_norm = std::sqrt(w);
}

// Records 10 to 30 (walker 1) or 31 to 51 (walker 2): links, coins and ends.
void read_walker(context& ctx, reader& rd, int w) {
  const int base = w == 1 ? 10 : 31;
  const int col = w - 1;  // this walker's element of each pos_coin pair
  const int N = ctx.lat.N;
  double& link_rate = w == 1 ? ctx.desc.index_brokenlink_imp_1 : ctx.desc.index_brokenlink_imp_2;
  int& link_count = w == 1 ? ctx.desc.fixed_broken_link_i : ctx.desc.fixed_broken_link_j;
  std::vector<int>& marks = w == 1 ? ctx.shifts.ib : ctx.shifts.jb;
  int& coin = w == 1 ? ctx.desc.coin1 : ctx.desc.coin2;
  int& varying = w == 1 ? ctx.desc.varying_coin_each_step_1 : ctx.desc.varying_coin_each_step_2;
  std::vector<angle_range>& fixed_range = w == 1 ? ctx.coins.range1_fixed : ctx.coins.range2_fixed;
  double& coin_rate = w == 1 ? ctx.desc.index_coin_imp_1 : ctx.desc.index_coin_imp_2;
  int& range_count = w == 1 ? ctx.desc.fixed_coin_1 : ctx.desc.fixed_coin_2;
  std::vector<angle_range>& ranges = w == 1 ? ctx.coins.range1 : ctx.coins.range2;
  int& rf = w == 1 ? ctx.desc.rf1 : ctx.desc.rf2;

  link_rate = scalar(rd, base);
  std::printf("index_brokenlink_imp_%d = %lf \n", w, link_rate);

  const double links = scalar(rd, base + 1);
  link_count = to_count(rd, base + 1, links);
  std::printf("number of fixed broken links %s particle = %lf \n", w == 1 ? "1st" : "2nd", links);
  if (w == 1) {
    ctx.shifts.ib.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), 0);
    ctx.shifts.jb.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), 0);
  }

  const std::vector<double> link_values = list(rd, base + 2, link_count, base + 1);
  const std::vector<int> link_pos = to_positions(rd, base + 2, link_values, N);
  for (std::size_t k = 0; k < link_pos.size(); ++k) {
    marks[static_cast<std::size_t>(link_pos[k] + N)] = 1;
    std::printf("fixed broken link %c = %lf\n", w == 1 ? 'i' : 'j', link_values[k]);
  }

  const double coin_value = scalar(rd, base + 3);
  coin = to_int(rd, base + 3, coin_value);
  std::printf("coin%d = %lf \n", w, coin_value);
  for (int k = 0; k < ctx.lat.Nodes1D; ++k) {
    ctx.coins.pos_coin[k][col] = coin;
    ctx.coins.pos_coin_altered[k][col] = coin;
  }

  const double varying_value = scalar(rd, base + 4);
  varying = to_int(rd, base + 4, varying_value);
  std::printf("varying_coin_each_step_%d = %lf \n", w, varying_value);
  if (w == 2) std::printf("What's up 1?\n");
  if (varying == 1) {
    // One coin drawn per step serves every position of this walker.
    if (w == 2) std::printf("What's up 2?\n");
    for (int k = 0; k < ctx.lat.Nodes1D; ++k) ctx.coins.pos_coin[k][col] = 5;
    if (w == 2) std::printf("pos_coin[0] = %d\n", ctx.coins.pos_coin[0][col]);
    fixed_range.assign(1, angle_range{});
  }

  // The six bounds of the per-step coin; read and dropped when it is not used.
  for (int m = 0; m < 6; ++m) {
    const double bound = scalar(rd, base + 5 + m, varying == 1);
    if (varying != 1) continue;
    fixed_range[0][m] = bound;
    if (w == 2) std::printf("range2_fixed[0][%d] = %lf \n", m, bound);
  }

  coin_rate = scalar(rd, base + 11);
  std::printf("index_coin_imp_%d = %lf \n", w, coin_rate);

  const double ranged = scalar(rd, base + 12);
  range_count = to_count(rd, base + 12, ranged);
  std::printf("number of fixed coins for %s walker = %lf \n", w == 1 ? "first" : "second", ranged);
  ranges.assign(static_cast<std::size_t>(ctx.lat.Nodes1D), angle_range{});

  const std::vector<int> range_pos =
      to_positions(rd, base + 13, list(rd, base + 13, range_count, base + 12), N);
  for (int p : range_pos) ctx.coins.pos_coin[p + N][col] = 4;
  for (int m = 0; m < 6; ++m) {
    const std::vector<double> bounds = list(rd, base + 14 + m, range_count, base + 12);
    for (std::size_t k = 0; k < bounds.size(); ++k)
      ranges[static_cast<std::size_t>(range_pos[k] + N)][m] = bounds[k];
  }

  rf = to_int(rd, base + 20, scalar(rd, base + 20));
}

// Writes the normalised initial amplitudes into s1, echoing the running
// total probability after each point.
void place_initial_state(context& ctx, const initial_points& pts) {
  const double normalizer = pts.scaled_norm / pts.scale;
  const double s = pts.scale;
  // The total is summed over the whole lattice after each point; when that
  // would be quadratic in a large lattice, the placed weights are tallied
  // instead (the same total up to rounding).
  const double slots = static_cast<double>(ctx.lat.Nodes) * 4.0;
  const bool whole_sum = static_cast<double>(pts.i.size()) * slots <= 5e7;
  double tally = 0.0;
  // s1 is all zeros so far; its reach grows by each point placed, so that the
  // sums over it (here and in the first step) visit only the occupied box.
  ctx.s1.reach = no_reach();
  for (std::size_t k = 0; k < pts.i.size(); ++k) {
    std::printf("normalizer = %lf\n", normalizer);
    const int p = pts.i[k] + ctx.lat.N, q = pts.j[k] + ctx.lat.N;
    ctx.s1.reach = reach_hull(ctx.s1.reach, reach_box{true, p, p, q, q});
    complex& a = amplitude(ctx.s1, biject(ctx.lat, pts.i[k], pts.j[k]), pts.c[k]);
    tally -= c_abs_sq(a);
    a = complex{pts.re[k] * s / pts.scaled_norm, pts.im[k] * s / pts.scaled_norm};
    tally += c_abs_sq(a);
    std::printf("prob test = %lf\n", whole_sum ? prob_test(ctx.s1) : tally);
  }
}

}  // namespace

void parser(context& ctx, const std::string& path) { parse_text(ctx, read_file(path), path); }

void parse_text(context& ctx, const std::string& text, const std::string& name) {
  reader rd{name, split_lines(text)};

  ctx.lat.N = to_count(rd, 1, scalar(rd, 1));
  std::printf(" M = %d \n", ctx.lat.N);
  ctx.lat.Edges = 4;

  const double steps_value = scalar(rd, 2);
  const int steps = to_count(rd, 2, steps_value);
  if (steps == INT_MAX) fail(rd, 2, fault::too_many_steps, steps_value);
  std::printf(" steps = %d \n", steps);
  ctx.steps = steps + 1;  // the initial instant is recorded too

  initial_points pts;
  const int P = to_count(rd, 3, scalar(rd, 3));
  std::printf(" points = %d \n", P);
  pts.i = to_positions(rd, 4, list(rd, 4, P, 3), ctx.lat.N);
  for (int k = 0; k < P; ++k) std::printf("i[%d] = %d\n", k, pts.i[k]);
  pts.j = to_positions(rd, 5, list(rd, 5, P, 3), ctx.lat.N);
  for (int k = 0; k < P; ++k) std::printf("j[%d] = %d\n", k, pts.j[k]);
  const std::vector<double> coins = list(rd, 6, P, 3);
  for (int k = 0; k < P; ++k) {
    const std::string where = entry_name(k);
    pts.c.push_back(to_int(rd, 6, coins[k], where));
    if (pts.c[k] < 0 || pts.c[k] > 3) fail(rd, 6, fault::coin_index_outside, coins[k], where.c_str());
  }
  for (int k = 0; k < P; ++k) std::printf("c[%d] = %d\n", k, pts.c[k]);
  pts.re = list(rd, 7, P, 3);
  for (int k = 0; k < P; ++k) std::printf("v.re[%d] = %lf\n", k, pts.re[k]);
  pts.im = list(rd, 8, P, 3);
  for (int k = 0; k < P; ++k) std::printf("v.im[%d] = %lf\n", k, pts.im[k]);
  weigh(pts);
  if (P > 0 && pts.scaled_norm == 0.0) fail(rd, 8, fault::amplitudes_zero);
  if (!std::isfinite(pts.weight)) fail(rd, 8, fault::amplitudes_overflow);

  ctx.desc.different_line = to_int(rd, 9, scalar(rd, 9));
  std::printf("different_line = %d \n", ctx.desc.different_line);
  try {
    initialize_global_variables(ctx);
  } catch (const input_error& e) {
    throw input_error(name + ": " + e.what());
  }
  circ(ctx.lat, ctx.shifts);

  read_walker(ctx, rd, 1);
  read_walker(ctx, rd, 2);
  place_initial_state(ctx, pts);

  ctx.desc.dim = to_count(rd, 52, scalar(rd, 52));
  std::printf("dim = %d \n", ctx.desc.dim);
  // The target lists are created only once their line has shown that many numbers.
  const std::vector<int> ti = to_positions(rd, 53, list(rd, 53, ctx.desc.dim, 52), ctx.lat.N);
  initialize_measure_ij(ctx.desc);
  for (int k = 0; k < ctx.desc.dim; ++k) {
    ctx.desc.i_0[k] = ti[k];
    std::printf("i_0[%d] = %d\n", k, ctx.desc.i_0[k]);
  }
  const std::vector<int> tj = to_positions(rd, 54, list(rd, 54, ctx.desc.dim, 52), ctx.lat.N);
  for (int k = 0; k < ctx.desc.dim; ++k) {
    ctx.desc.j_0[k] = tj[k];
    std::printf("j_0[%d] = %d\n", k, ctx.desc.j_0[k]);
  }

  ctx.desc.m_options = to_int(rd, 55, scalar(rd, 55));
  std::printf("m_options = %d\n", ctx.desc.m_options);
  struct named_switch {
    int* field;
    const char* name;
  };
  const named_switch switches[] = {{&ctx.desc.vn_x, "vn_x"},
                                   {&ctx.desc.vn_y, "vn_y"},
                                   {&ctx.desc.vn_m_info, "vn_m_info"},
                                   {&ctx.desc.q_discord, "q_discord"},
                                   {&ctx.desc.ent_form, "ent_form"}};
  int r = 56;
  for (const named_switch& s : switches) {
    const double v = scalar(rd, r);
    *s.field = to_int(rd, r, v);
    std::printf("%s = %lf \n", s.name, v);
    ++r;
  }
  // Reflecting ends last, so that they override every coin the file gave the end sites.
  if (ctx.desc.rf1 == 1) reflect_i(ctx.lat, ctx.coins);
  if (ctx.desc.rf2 == 1) reflect_j(ctx.lat, ctx.coins);

  ctx.desc.gnu = to_int(rd, 61, scalar(rd, 61));
}

}  // namespace duowalk
