/*
 * Turns a walk into parameter-file text by appending records one after another in the order in
 * which io/parser.cpp reads them back. A single writer holds the text and the record count, so a
 * record's number comes only from its place in the sequence of put calls. Adding, dropping or
 * swapping a call relabels what follows and breaks the match with the reader.
 */
#include "io/parameter_text.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/records.h"

namespace duowalk {

namespace {

struct writer {
  std::string text;
  int record = 0;

  // The next record: its label, then the numbers, then the separator line.
  void put(const std::vector<double>& values) {
    text += record_label(++record);
    char number[40];
    for (double v : values) {
      // 17 significant digits name every double exactly.
      std::snprintf(number, sizeof number, " %.17g", v);
      // The longest number, such as " -1.2345678901234567e-308", takes 25 characters and fits the
      // buffer.
      text += number;
    }
    text += "\n\n";
  }
  void put(double v) { put(std::vector<double>{v}); }
};

// Appends 21 records, 10 to 30 for walker 1 and 31 to 51 for walker 2, matching read_walker. An
// empty list still gets its record, a bare label after a count of 0.
void put_line(writer& out, const line& line) {
  out.put(line.link_rate);
  out.put(static_cast<double>(line.broken_links.size()));
  out.put(std::vector<double>(line.broken_links.begin(), line.broken_links.end()));
  out.put(code_of(line.coin));
  out.put(line.per_step_coin ? 1.0 : 0.0);
  for (double bound : line.per_step_bounds) out.put(bound);
  out.put(line.impurity_rate);
  out.put(static_cast<double>(line.range_coins.size()));
  std::vector<double> positions;
  for (const auto& c : line.range_coins) positions.push_back(c.first);
  out.put(positions);
  // One record per bound, not per coin: two range coins give six records of two numbers each.
  for (int m = 0; m < 6; ++m) {
    std::vector<double> bounds;
    for (const auto& c : line.range_coins) bounds.push_back(c.second[m]);
    out.put(bounds);
  }
  out.put(line.walls ? 1.0 : 0.0);
}

}  // namespace

std::string parameter_text(const walk& d) {
  if (!d.initial_state.empty())
    throw std::invalid_argument(
        "duowalk: a walk with an initial_state has no parameter text: no record of the file "
        "holds a whole state (its points would not say the same walk)");
  writer out;
  out.put(d.N);
  out.put(d.steps);
  out.put(static_cast<double>(d.points.size()));
  std::vector<double> i, j, c, re, im;
  for (const point& p : d.points) {
    i.push_back(p.i);
    j.push_back(p.j);
    c.push_back(p.coin);
    re.push_back(p.re);
    im.push_back(p.im);
  }
  // Records 4 to 8, each as long as the count in record 3.
  for (const std::vector<double>* list : {&i, &j, &c, &re, &im}) out.put(*list);
  out.put(static_cast<int>(d.different_line));
  put_line(out, d.walker1);
  put_line(out, d.walker2);
  out.put(static_cast<double>(d.targets.size()));
  std::vector<double> ti, tj;
  for (const target& t : d.targets) {
    ti.push_back(t.i);
    tj.push_back(t.j);
  }
  out.put(ti);
  out.put(tj);
  out.put(static_cast<int>(d.hitting));
  for (bool s : {d.S_x, d.S_y, d.Iv_xy, d.discord, d.E_f, d.display}) out.put(s ? 1.0 : 0.0);
  // Record 62 only where the walkers interact: a walk without the phase
  // reads as the file without the record.
  if (d.collision_phase != 0.0 || std::signbit(d.collision_phase)) out.put(d.collision_phase);
  return out.text;
}

}  // namespace duowalk
