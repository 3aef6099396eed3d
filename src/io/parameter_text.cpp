/*
 * Turns a walk description into text one record at a time: a writer numbers the records itself as
 * they are appended. A record's number therefore comes only from the order of the put calls, which
 * must match the order in which the parser reads.
 */
#include "io/parameter_text.h"

#include <cstdio>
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
    // The longest number takes 25 characters with its leading space, such as
    // -1.2345678901234567e-308.
    char number[40];
    for (double v : values) {
      // 17 significant digits name every double exactly.
      std::snprintf(number, sizeof number, " %.17g", v);
      text += number;
    }
    text += "\n\n";
  }
  void put(double v) { put(std::vector<double>{v}); }
};

// Appends 21 records, so the first call fills 10 to 30 and the second 31 to 51.
void put_line(writer& out, const walker_line& line) {
  out.put(line.index_brokenlink_imp);
  out.put(static_cast<double>(line.fixed_broken_links.size()));
  // With no links this still writes a bare label, which the reader accepts for a count of 0.
  out.put(std::vector<double>(line.fixed_broken_links.begin(), line.fixed_broken_links.end()));
  out.put(line.coin);
  out.put(line.varying_coin_each_step);
  for (double bound : line.range_fixed) out.put(bound);
  out.put(line.index_coin_imp);
  out.put(static_cast<double>(line.fixed_coins.size()));
  out.put(std::vector<double>(line.fixed_coins.begin(), line.fixed_coins.end()));
  // Transposed: each record holds bound m of every range, not one range's six bounds.
  for (int m = 0; m < 6; ++m) {
    std::vector<double> bounds;
    for (const angle_range& r : line.ranges) bounds.push_back(r[m]);
    out.put(bounds);
  }
  out.put(line.rf);
}

}  // namespace

std::string parameter_text(const walk_description& d) {
  writer out;
  out.put(d.N);
  out.put(d.steps);
  out.put(static_cast<double>(d.points.size()));
  std::vector<double> i, j, c, re, im;
  for (const initial_point& p : d.points) {
    i.push_back(p.i);
    j.push_back(p.j);
    c.push_back(p.c);
    re.push_back(p.re);
    im.push_back(p.im);
  }
  for (const std::vector<double>* list : {&i, &j, &c, &re, &im}) out.put(*list);
  out.put(d.different_line);
  put_line(out, d.walker[0]);
  put_line(out, d.walker[1]);
  out.put(static_cast<double>(d.targets.size()));
  std::vector<double> ti, tj;
  for (const target_node& t : d.targets) {
    ti.push_back(t.i);
    tj.push_back(t.j);
  }
  out.put(ti);
  out.put(tj);
  out.put(d.m_options);
  // Records 56 to 61, in the reader's order.
  for (int s : {d.vn_x, d.vn_y, d.vn_m_info, d.q_discord, d.ent_form, d.gnu}) out.put(s);
  return out.text;
}

}  // namespace duowalk
