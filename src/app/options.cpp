/*
 * Turns the program's arguments into a command_line and holds the usage text. parse_command_line
 * walks argv once: is_option recognises an option in either spelling, option_value fetches its
 * value and moves the index on when that value is a separate argument, and a small parser checks
 * the value's form and range. Whatever is refused is thrown as input_error, so the caller gets a
 * complete command_line or none. Snapshots take two stages, because the walk's length is not known
 * yet here: parse_snapshots keeps the ranges as given, and snapshot_instants, called once the
 * number of steps has been read, checks them against it and expands them.
 */
#include "app/options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "linalg/hermitian_eigen.h"
#include "base/input_error.h"
#include "model/observables.h"

namespace duowalk {

namespace {

// fmt with its one %zu replaced by n.
std::string with_count(const char* fmt, std::size_t n) {
  // With a null buffer of size 0, snprintf writes nothing and returns the length the text would
  // have, without its terminating zero. For "%zu files" and n = 12 that is 8.
  const int len = std::snprintf(nullptr, 0, fmt, n);
  // One char more than the text, since the second snprintf also writes a terminating zero and
  // would otherwise cut the last character; pop_back then takes that zero off the string.
  std::string s(static_cast<std::size_t>(len) + 1, '\0');
  std::snprintf(s.data(), s.size(), fmt, n);
  s.pop_back();
  return s;
}

}  // namespace

const char* usage_text() {
  // Static, so that the pointer returned stays valid until the program ends; the text is built at
  // the first call only. It is a printf format, so a literal percent sign added to it must be
  // doubled, and a second conversion would have no argument.
  static const std::string text = with_count(
      "usage: duowalk [--input FILE] [--output DIR] [--seed S] [--threads T]\n"
      "               [--spectra qr|exact] [--realisations R] [--keep-each] [--png]\n"
      "               [--quiet] [--template] [--help] [--version]\n"
      "               [--marginals] [--snapshots LIST]\n"
      "\n"
      "Runs the two-walker quantum walk described by a parameter file (parse_file.txt\n"
      "in the current folder) and writes the %zu result files into a folder (Output/).\n"
      "\n"
      "  --input FILE  read the walk from FILE instead of parse_file.txt\n"
      "  --output DIR  write the result files into DIR instead of Output/ (made when\n"
      "                missing)\n"
      "  --seed S      seed the random generator with S (0..4294967295) instead of a\n"
      "                seed drawn from the system's entropy; the seed in use is always\n"
      "                printed on standard error\n"
      "  --threads T   run the node loops on T threads (default: one for each\n"
      "                processor the process may use that other work leaves free);\n"
      "                results do not depend on T\n"
      "  --spectra M   how the von Neumann entropies take their spectra: qr (default),\n"
      "                the QR iteration with its early stop; exact, LAPACK's\n"
      "                Hermitian eigen-solver\n"
      "  --realisations R  run the walk R times, realisation r with seed S + r, and\n"
      "                write the means (DIR/ensemble/: their standard errors, seeds)\n"
      "  --keep-each   with --realisations, also write each one's files under\n"
      "                DIR/realisation-<r>/\n"
      "  --png         also draw every result file as <DIR>/png/<title>.png\n"
      "  --marginals   also write Marginal_x and Marginal_y (lines t i value: walker\n"
      "                1's and walker 2's position distribution at every instant) and\n"
      "                Coincidence_probability (both walkers on one site); with\n"
      "                --realisations its standard error in DIR/ensemble/\n"
      "  --snapshots LIST  also write DIR/snapshots/Probability_Distribution_<t>, the\n"
      "                joint distribution of instant t, for each t of LIST: instants\n"
      "                and ranges FIRST:LAST or FIRST:LAST:STRIDE, comma-separated,\n"
      "                within 0..steps (e.g. 0,5,10:20:5)\n"
      "  --quiet       leave out the echo of the parameters and the step = t lines\n"
      "  --template    print a complete parameter file to start from, then stop\n"
      "  --help        print this text, then stop\n"
      "  --version     print the version, then stop\n"
      "\n"
      "Exit status: 0 success; 1 a result file (or a --png picture) could not be\n"
      "written; 2 bad command line or parameter file (nothing is written).\n",
      result_file_count());
  return text.c_str();
}

namespace {

// Parsed in a type wider than unsigned, so that 4294967296 is seen as too large instead of
// wrapping to 0.
unsigned parse_seed(const char* text) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // The minus sign needs its own test: strtoull accepts it and negates in unsigned arithmetic, so
  // with 64 bits "-18446744073709551615" would come out as seed 1. An empty text also needs one,
  // as it leaves end on the final zero, just as a complete number does.
  if (text[0] == '\0' || text[0] == '-' || *end != '\0' || errno == ERANGE || v > UINT_MAX)
    throw input_error(std::string("--seed takes a whole number from 0 to 4294967295, not '") +
                      text + "'");
  return static_cast<unsigned>(v);
}

int parse_threads(const char* text) {
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would be taken for ERANGE below.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // end stops at the first character that is not part of the number: "8x" leaves it on x and "abc"
  // on a, and both are refused.
  if (text[0] == '\0' || *end != '\0' || errno == ERANGE || v < 1 || v > 4096)
    throw input_error(std::string("--threads takes a whole number from 1 to 4096, not '") + text +
                      "'");
  return static_cast<int>(v);
}

int parse_realisations(const char* text) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (text[0] == '\0' || *end != '\0' || errno == ERANGE || v < 1 || v > 1000000)
    throw input_error(std::string("--realisations takes a whole number from 1 to 1000000, not '") +
                      text + "'");
  return static_cast<int>(v);
}

spectra parse_spectra(const std::string& text) {
  if (text == "qr") return spectra::qr;
  if (text == "exact") {
    // Asked while the command line is read, so a missing LAPACK is reported before the walk is
    // run.
    if (!exact_spectra_available())
      throw input_error("--spectra exact needs LAPACK: " + exact_spectra_fault());
    return spectra::exact;
  }
  throw input_error("--spectra takes qr or exact, not '" + text + "'");
}

// A whole number 0..INT_MAX of --snapshots' item `item`.
int snapshot_number(const std::string& text, const std::string& item) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // Requiring a digit first shuts out the blanks and signs that strtoll would skip or accept.
  // Empty text is refused too, and with it the gaps in lists such as "5,", "1,,2" or "5:".
  if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno == ERANGE ||
      v > INT_MAX)
    throw input_error("--snapshots: '" + item + "' is not an instant (a whole number from 0) " +
                      "or a range FIRST:LAST or FIRST:LAST:STRIDE");
  return static_cast<int>(v);
}

// The items of --snapshots' LIST: instants and ranges, comma-separated.
std::vector<instant_range> parse_snapshots(const std::string& list) {
  std::vector<instant_range> items;
  std::size_t at = 0;
  // Runs once more than there are commas, so an empty list still yields one empty item, which is
  // refused. "0,5,10:20:5" gives the items "0", "5" and "10:20:5".
  while (true) {
    const std::size_t comma = list.find(',', at);
    // When no comma is left, npos is passed as the length and substr takes the rest of the list.
    const std::string item = list.substr(at, comma == std::string::npos ? comma : comma - at);
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
      const std::size_t colon = item.find(':', from);
      parts.push_back(item.substr(from, colon == std::string::npos ? colon : colon - from));
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
    // Empty text makes snapshot_number throw, so the code below sees one to three parts.
    if (parts.size() > 3) snapshot_number("", item);  // refused as not an item
    instant_range r;
    r.first = snapshot_number(parts[0], item);
    // A lone instant becomes a range of one: "5" gives first 5, last 5, stride 1.
    r.last = parts.size() > 1 ? snapshot_number(parts[1], item) : r.first;
    r.stride = parts.size() > 2 ? snapshot_number(parts[2], item) : 1;
    if (r.last < r.first)
      throw input_error("--snapshots: the range '" + item + "' ends before it starts");
    // A stride of 0 would keep the loop in snapshot_instants from ever ending.
    if (r.stride < 1) throw input_error("--snapshots: the range '" + item + "' has stride 0");
    items.push_back(r);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return items;
}

// The value of option `name`, given as "--name V" or "--name=V".
const char* option_value(int argc, char** argv, int& a, const std::string& name) {
  // Expects that is_option has matched argv[a]; otherwise the offset below could point past the
  // argument's end.
  const std::string arg = argv[a];
  if (arg == name) {
    if (a + 1 >= argc) throw input_error(name + " needs a value");
    // Moves the caller's index onto the value, so that its loop does not read the value as an
    // option.
    return argv[++a];
  }
  // Skips the name and the equals sign: for "--seed=7" the offset is 7, where the digit stands.
  // "--seed=" gives an empty string, which is left to the caller to refuse.
  return argv[a] + name.size() + 1;
}

bool is_option(const std::string& arg, const std::string& name) {
  // The equals sign is part of the prefix, so "--seeds" does not match "--seed".
  return arg == name || arg.rfind(name + "=", 0) == 0;
}

}  // namespace

// An option given twice keeps its last value; a second --snapshots replaces the first list.
// Options without a value are compared whole, so "--quiet=1" is refused as unknown. --help and
// --version only set a flag and reading goes on, so a bad option after them still throws.
command_line parse_command_line(int argc, char** argv) {
  command_line cl;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (is_option(arg, "--seed")) {
      cl.options.seed = parse_seed(option_value(argc, argv, a, "--seed"));
    } else if (is_option(arg, "--threads")) {
      cl.options.threads = parse_threads(option_value(argc, argv, a, "--threads"));
    } else if (is_option(arg, "--spectra")) {
      cl.options.spectrum = parse_spectra(option_value(argc, argv, a, "--spectra"));
    } else if (is_option(arg, "--input")) {
      cl.input = option_value(argc, argv, a, "--input");
      if (cl.input.empty()) throw input_error("--input needs a file name");
    } else if (is_option(arg, "--output")) {
      cl.output = option_value(argc, argv, a, "--output");
      if (cl.output.empty()) throw input_error("--output needs a folder name");
    } else if (is_option(arg, "--realisations")) {
      cl.options.realisations = parse_realisations(option_value(argc, argv, a, "--realisations"));
    } else if (arg == "--keep-each") {
      cl.options.keep_each = true;
    } else if (arg == "--quiet") {
      cl.quiet = true;
    } else if (arg == "--png") {
      cl.png = true;
    } else if (arg == "--marginals") {
      cl.marginals = true;
    } else if (is_option(arg, "--snapshots")) {
      cl.snapshots = parse_snapshots(option_value(argc, argv, a, "--snapshots"));
    } else if (arg == "--template") {
      cl.print_template = true;
    } else if (arg == "--help" || arg == "-h") {
      cl.help = true;
    } else if (arg == "--version") {
      cl.version = true;
    } else {
      throw input_error("unknown option '" + arg + "'");
    }
  }
  return cl;
}

std::vector<int> snapshot_instants(const std::vector<instant_range>& items, int steps) {
  std::vector<int> instants;
  for (const instant_range& r : items) {
    // Tests the end as written, even when the stride would not land on it: with 9 steps, 0:10:4 is
    // refused although it visits only 0, 4 and 8.
    if (r.last > steps)
      throw input_error("--snapshots: instant " + std::to_string(r.last) +
                        " is beyond the walk's last instant, " + std::to_string(steps));
    // t is a long long because the last addition may pass INT_MAX when the stride is large.
    for (long long t = r.first; t <= r.last; t += r.stride) instants.push_back(static_cast<int>(t));
  }
  // Ranges may overlap or come in any order, and unique drops only neighbouring duplicates, so the
  // sort must come first: 5,0:10:5 expands to 5, 0, 5, 10 and ends as 0, 5, 10.
  std::sort(instants.begin(), instants.end());
  instants.erase(std::unique(instants.begin(), instants.end()), instants.end());
  return instants;
}

}  // namespace duowalk
