/*
 * Turns a walk_params into parameter file text and gives tests the file and line helpers to alter
 * it. to_text lays the records out in one fixed order, and line_of relies on that spacing to find
 * a record by its number. with_records joins the two: it splits the text, swaps single lines and
 * puts it together again, so that a test can change one record and leave the others as they were.
 */
#include "support/param_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace duowalk::testing {

namespace {

// Seventeen significant digits bring a finite double back unchanged when read. Whole values print
// without a point, so the integer fields can pass through here too: 3 gives "3", 0.1 gives
// "0.10000000000000001".
std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// An empty vector leaves the label alone on its line, so the record still exists and those after
// it keep their numbers.
template <class T, class F>
std::string list(const std::string& label, const std::vector<T>& items, F value) {
  std::string line = label;
  for (const T& item : items) line.append(" ").append(num(value(item)));
  return line;
}

}  // namespace

std::string to_text(const walk_params& p) {
  std::vector<std::string> r;
  auto scalar = [&](const std::string& label, double v) { r.push_back(label + " " + num(v)); };
  scalar("M", p.N);
  scalar("steps", p.steps);
  scalar("points", static_cast<double>(p.points.size()));
  r.push_back(list("i", p.points, [](const file_point& q) { return q.i; }));
  r.push_back(list("j", p.points, [](const file_point& q) { return q.j; }));
  r.push_back(list("c", p.points, [](const file_point& q) { return q.c; }));
  r.push_back(list("v.re", p.points, [](const file_point& q) { return q.re; }));
  r.push_back(list("v.im", p.points, [](const file_point& q) { return q.im; }));
  scalar("different_line", p.different_line);
  // Each call adds 21 records: walker 1 takes records 10 to 30 and walker 2 records 31 to 51, so
  // the order of the two calls matters.
  auto walker = [&](int w) {
    const bool one = w == 1;
    scalar(one ? "index_brokenlink_imp_1" : "index_brokenlink_imp_2",
           one ? p.brokenlink_rate_1 : p.brokenlink_rate_2);
    const std::vector<int>& links = one ? p.broken_links_1 : p.broken_links_2;
    scalar(one ? "fixed_broken_link_i" : "fixed_broken_link_j", static_cast<double>(links.size()));
    r.push_back(list(one ? "broken_links_i" : "broken_links_j", links, [](int a) { return a; }));
    scalar(one ? "coin1" : "coin2", one ? p.coin1 : p.coin2);
    scalar(one ? "varying_coin_each_step_1" : "varying_coin_each_step_2",
           one ? p.varying_1 : p.varying_2);
    for (int m = 0; m < 6; ++m)
      scalar(one ? "range1_fixed" : "range2_fixed", one ? p.range1_fixed[m] : p.range2_fixed[m]);
    scalar(one ? "index_coin_imp_1" : "index_coin_imp_2", one ? p.coin_imp_1 : p.coin_imp_2);
    const std::vector<position_range_coin>& fixed = one ? p.fixed_coins_1 : p.fixed_coins_2;
    scalar(one ? "fixed_coin_1" : "fixed_coin_2", static_cast<double>(fixed.size()));
    r.push_back(list("positions", fixed, [](const position_range_coin& f) { return f.position; }));
    // One record per bound, not per coin: the m-th of these holds bound m of every fixed coin, in
    // the order of "positions".
    for (int m = 0; m < 6; ++m)
      r.push_back(list("range", fixed, [m](const position_range_coin& f) { return f.range[m]; }));
    scalar(one ? "rf1" : "rf2", one ? p.rf1 : p.rf2);
  };
  walker(1);
  walker(2);
  scalar("dim", static_cast<double>(p.targets.size()));
  r.push_back(list("i_0", p.targets, [](const std::pair<int, int>& t) { return t.first; }));
  r.push_back(list("j_0", p.targets, [](const std::pair<int, int>& t) { return t.second; }));
  scalar("m_options", p.hitting);
  scalar("vn_x", p.S_x);
  scalar("vn_y", p.S_y);
  scalar("vn_m_info", p.Iv_xy);
  scalar("q_discord", p.discord);
  scalar("ent_form", p.E_f);
  scalar("gnu", p.display);
  // 9 records before the walkers, 2 x 21 for them, 3 for the targets and 7 after those make 61.
  // List lengths do not change the sum, so a throw means that a record was added or dropped above,
  // which would shift the lines that line_of finds.
  if (r.size() != 61) throw std::logic_error("parameter file must have 61 records");
  std::string text;
  for (const std::string& line : r) text += line + "\n\n";
  return text;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // An empty file sets failbit on s here, but str() still returns the empty string.
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::size_t line_of(int r) { return static_cast<std::size_t>(2 * (r - 1)); }

std::string with_records(const walk_params& p, const std::map<int, std::string>& lines) {
  std::vector<std::string> l = split_lines(to_text(p));
  for (const auto& [r, line] : lines) l[line_of(r)] = line;
  return join_lines(l);
}

std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/duowalk-test-XXXXXX";
  // mkdtemp writes the name it chose over the X's, so templ must be writable and holds the real
  // path afterwards.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return templ;
}

}  // namespace duowalk::testing
