// Builds parameter files for tests: every record as "label value" followed by
// one empty separator line, defaults those of a small Hadamard walk.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace duowalk::testing {

struct file_point {
  int i, j, c;
  double re, im;
};

struct position_range_coin {
  int position;
  double range[6];
};

struct walk_params {
  int N = 2;
  int steps = 3;
  std::vector<file_point> points = {{0, 0, 1, 1.0, 0.0}, {0, 0, 2, 0.0, 1.0}};
  int different_line = 0;
  double brokenlink_rate_1 = 0;
  std::vector<int> broken_links_1;
  int coin1 = 0;
  int varying_1 = 0;
  double range1_fixed[6] = {0, 0, 0, 0, 0, 0};
  double coin_imp_1 = 0;
  std::vector<position_range_coin> fixed_coins_1;
  int rf1 = 0;
  double brokenlink_rate_2 = 0;
  std::vector<int> broken_links_2;
  int coin2 = 0;
  int varying_2 = 0;
  double range2_fixed[6] = {0, 0, 0, 0, 0, 0};
  double coin_imp_2 = 0;
  std::vector<position_range_coin> fixed_coins_2;
  int rf2 = 0;
  std::vector<std::pair<int, int>> targets = {{1, -1}};
  // Records 55 to 61 as the file gives them (only 1 switches on).
  int hitting = 2;
  int S_x = 1, S_y = 1, Iv_xy = 1, discord = 0, E_f = 1;
  int display = 0;
};

std::string to_text(const walk_params& p);
void write_file(const std::string& path, const std::string& text);
std::string read_file(const std::string& path);
// The lines of a text split on LF, without a trailing empty piece.
std::vector<std::string> split_lines(const std::string& text);
// The lines, each ended by LF.
std::string join_lines(const std::vector<std::string>& lines);
// Line index of record r in a file whose every record has one separator line.
std::size_t line_of(int r);
// The file of p with some record lines replaced, by record number.
std::string with_records(const walk_params& p, const std::map<int, std::string>& lines);
// A fresh empty folder under the system's temporary folder.
std::string make_temp_dir();

}  // namespace duowalk::testing
