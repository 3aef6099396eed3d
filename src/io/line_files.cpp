#include "io/line_files.h"

#include <sys/uio.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "io/fixed_six.h"

namespace duowalk {

namespace {

// A node line too long for the fixed buffer (a value beyond 1e100).
std::string fallback_line(double x, double y, double v) {
  const int len = std::snprintf(nullptr, 0, "%lf %lf %lf \n", x, y, v);
  std::string line(static_cast<std::size_t>(len) + 1, '\0');
  std::snprintf(line.data(), line.size(), "%lf %lf %lf \n", x, y, v);
  line.pop_back();
  return line;
}

// The "%lf " text of every walker position -N..N, formatted once, each in a
// fixed 16-byte slot so that copying it into a line is a single move.
struct position_text {
  char text[16];
  int len;  // 0: too long for the slot, the line is formatted whole
};

struct position_texts {
  int N = 0;
  std::vector<position_text> slot;  // slot[k + N] for position k

  // The text of position k, or nullptr when it did not fit its slot (the
  // line is then formatted whole).
  const position_text* find(int k) const {
    const position_text& t = slot[static_cast<std::size_t>(k + N)];
    return t.len > 0 ? &t : nullptr;
  }
};

position_texts make_position_texts(int N) {
  position_texts p;
  p.N = std::max(N, 0);
  p.slot.resize(static_cast<std::size_t>(2 * p.N + 1));
  for (int k = -p.N; k <= p.N; ++k) {
    position_text& t = p.slot[static_cast<std::size_t>(k + p.N)];
    const int len = std::snprintf(t.text, sizeof t.text, "%lf ", static_cast<double>(k));
    t.len = len > 0 && len < static_cast<int>(sizeof t.text) ? len : 0;
  }
  return p;
}

// Bytes one line may take in place: two position slots, the probability's
// text (up to value_room), " \n" and the slack of the 16-byte moves.
constexpr int value_room = 128;
constexpr std::size_t line_room = 16 + 16 + value_room + 16;

// A line too long for the fixed buffer (a value beyond 1e100, or an instant
// or position whose text does not fit a slot), as fprintf gives it.
void append_fallback(line_buffer& out, double x, double y, double v) {
  char* const line = out.room(value_room);
  const int len = std::snprintf(line, value_room, "%lf %lf %lf \n", x, y, v);
  if (len > 0 && len < value_room)
    out.used += static_cast<std::size_t>(len);
  else
    out.append(fallback_line(x, y, v));
}

// Writes the "%lf \n" tail of probability v at p and returns its end, or
// nullptr where the text is too long for the room left (the line is then
// formatted whole).
char* value_tail(double v, char* p, const position_text& zero_tail) {
  if (std::bit_cast<std::uint64_t>(v) == 0 && zero_tail.len > 0) {
    // Outside the light cone and on the wrong parity the probability is
    // exactly +0.0, whose text never changes.
    std::memcpy(p, zero_tail.text, 16);
    return p + zero_tail.len;
  }
  int len = fixed_six_text(v, p);
  if (len == 0) len = std::snprintf(p, value_room, "%lf", v);
  if (len <= 0 || len >= value_room) return nullptr;
  p += len;
  *p++ = ' ';
  *p++ = '\n';
  return p;
}

// Appends the two position texts of a line and its value's tail to out;
// false, with nothing appended, where one of them does not fit.
bool append_line_of(line_buffer& out, const position_text* a, const position_text* b, double v,
                    const position_text& zero_tail) {
  if (a == nullptr || b == nullptr) return false;
  char* const line = out.room(line_room);
  char* p = line;
  std::memcpy(p, a->text, 16);
  p += a->len;
  std::memcpy(p, b->text, 16);
  p += b->len;
  p = value_tail(v, p, zero_tail);
  if (p == nullptr) return false;
  out.used += static_cast<std::size_t>(p - line);
  return true;
}

// Formats lines [begin, end) of a node file, "%lf %lf %lf \n" per node n
// (walker 1's position, walker 2's, values[n - first]), exactly as fprintf
// would, one after another, into out.
void format_node_lines(const lattice& lat, std::span<const double> values, int first, int begin,
                       int end, const position_texts& positions, const position_text& zero_tail,
                       line_buffer& out) {
  int pos[2];
  for (int n = begin; n < end; ++n) {
    bijinv(lat, pos, n);
    const double v = values[static_cast<std::size_t>(n - first)];
    if (!append_line_of(out, positions.find(pos[0]), positions.find(pos[1]), v, zero_tail))
      append_fallback(out, pos[0], pos[1], v);
  }
}

// Formats lines [begin, end) of a file of one walker's distribution at every
// instant, "%lf %lf %lf \n" per line n = t (2N + 1) + i + N (the instant t,
// the position i, values[n - first]), exactly as fprintf would, into out.
void format_instant_lines(const lattice& lat, std::span<const double> values, int first, int begin,
                          int end, const position_texts& positions, const position_text& zero_tail,
                          line_buffer& out) {
  const int n1 = lat.Nodes1D;
  int t = begin / n1, q = begin % n1;
  position_text when{};  // the "%lf " text of instant t
  const auto set_when = [&] {
    when.len = std::snprintf(when.text, sizeof when.text, "%lf ", static_cast<double>(t));
    if (when.len >= static_cast<int>(sizeof when.text)) when.len = 0;
  };
  set_when();
  for (int n = begin; n < end; ++n, ++q) {
    if (q == n1) {
      q = 0;
      ++t;
      set_when();
    }
    const double v = values[static_cast<std::size_t>(n - first)];
    const int i = q - lat.N;
    if (!append_line_of(out, when.len > 0 ? &when : nullptr, positions.find(i), v, zero_tail))
      append_fallback(out, t, i, v);
  }
}

// The "%lf " texts of one walker's positions -N..N, end to end.
std::size_t row_bytes(const position_texts& positions) {
  std::size_t row = 0;
  for (int k = -positions.N; k <= positions.N; ++k) {
    const position_text* t = positions.find(k);
    row += t != nullptr ? static_cast<std::size_t>(t->len)
                        : static_cast<std::size_t>(std::snprintf(nullptr, 0, "%lf ", double(k)));
  }
  return row;
}

// The text of a whole file when every probability takes eight characters, as
// any in [0, 10) does: what to set aside for it. Zero when a node file holds
// fewer lines than the lattice has nodes.
std::size_t line_file_bytes(const lattice& lat, const position_texts& positions,
                            const line_file& f) {
  const std::size_t n1 = static_cast<std::size_t>(lat.Nodes1D);
  const std::size_t values = static_cast<std::size_t>(f.lines) * (8 + 2);
  if (f.kind == line_kind::node)
    return f.lines == lat.Nodes ? 2 * n1 * row_bytes(positions) + values : 0;
  if (n1 == 0 || f.lines % lat.Nodes1D != 0) return 0;
  const int instants = f.lines / lat.Nodes1D;
  std::size_t when = 0;  // the instants' texts, each on 2N + 1 lines
  for (int t = 0; t < instants; ++t)
    when += static_cast<std::size_t>(std::snprintf(nullptr, 0, "%lf ", double(t)));
  return static_cast<std::size_t>(instants) * row_bytes(positions) + n1 * when + values;
}

// Lines a block of a file has, and the blocks of each file in a round: two
// per thread, at least 32 (2 MB of text a file, worth handing to a writer
// thread) and at most 64. The same buffers are reused round after round
// instead of mapping fresh pages for most of the output.
constexpr int block = 2048;
int blocks_per_round(int team) { return std::clamp(2 * team, 32, 64); }

}  // namespace

std::size_t line_files_text_bytes(int files) {
  // Two rounds' blocks of every file, one formatted while the other is written.
  return 2 * static_cast<std::size_t>(files) * blocks_per_round(1) * block * line_bytes;
}

struct line_formatter::texts {
  position_texts positions;
  position_text zero_tail{};  // "%lf \n" of +0.0
};

line_formatter::line_formatter(const lattice& lat) : lat_(lat) {
  auto t = std::make_unique<texts>();
  t->positions = make_position_texts(lat.N);
  position_text& z = t->zero_tail;
  z.len = std::snprintf(z.text, sizeof z.text, "%lf \n", 0.0);
  if (z.len >= static_cast<int>(sizeof z.text)) z.len = 0;  // not cached
  texts_ = std::move(t);
}

line_formatter::~line_formatter() = default;

void line_formatter::append(const line_file& f, int first, int begin, int end,
                            line_buffer& out) const {
  out.room(static_cast<std::size_t>(std::max(0, end - begin)) * line_bytes);
  if (f.kind == line_kind::node)
    format_node_lines(lat_, f.values, first, begin, end, texts_->positions, texts_->zero_tail, out);
  else
    format_instant_lines(lat_, f.values, first, begin, end, texts_->positions, texts_->zero_tail,
                         out);
}

std::size_t line_formatter::bytes(const line_file& f) const {
  return line_file_bytes(lat_, texts_->positions, f);
}

bool write_line_files(const lattice& lat, std::vector<line_file>& files, const stop_request& stop,
                      int team) {
  std::vector<staged_files*> outs;  // the folders written to, each once
  for (const line_file& lf : files)
    if (std::find(outs.begin(), outs.end(), lf.out) == outs.end()) outs.push_back(lf.out);
  const auto any_failed = [&] {
    return std::any_of(outs.begin(), outs.end(), [](staged_files* o) { return o->any_failed(); });
  };
  const line_formatter format(lat);
  for (const line_file& lf : files)
    if (lf.from == 0 && !lf.out->reserve(lf.k, format.bytes(lf))) return true;
  // A file whose lines are all written already is only flushed.
  for (const line_file& lf : files)
    if (lf.from >= lf.lines) lf.out->flush_behind(lf.k);
  const int blocks_at_once = blocks_per_round(team);
  const int per_round = block * blocks_at_once;
  const int count = static_cast<int>(files.size());
  int most_lines = 0;  // to write, of any file
  for (const line_file& lf : files) most_lines = std::max(most_lines, lf.lines - lf.from);
  // text[(round % 2) * count * blocks_at_once + file * blocks_at_once + b]
  std::vector<line_buffer> text(static_cast<std::size_t>(2 * count * blocks_at_once));
  const auto buffer = [&](int round, int file, int b) -> line_buffer& {
    return text[static_cast<std::size_t>(((round % 2) * count + file) * blocks_at_once + b)];
  };
  // Each file's writer thread writes a round while the team formats the
  // next, so the files reach the system side by side; whatever ends this
  // function, the writers are done with the text before it is freed.
  struct writes_done {
    const std::vector<staged_files*>& outs;
    ~writes_done() {
      for (staged_files* o : outs) o->finish_behind();
    }
  } const settle{outs};
  // written_by[(round % 2) * count + file]: the writer's job of that buffer
  std::vector<std::uint64_t> written_by(static_cast<std::size_t>(2 * count), 0);
  int round = 0;
  for (int first = 0; first < most_lines; first += per_round, ++round) {
    for (int file = 0; file < count; ++file) {
      const line_file& lf = files[static_cast<std::size_t>(file)];
      lf.out->wait_behind(lf.k, written_by[static_cast<std::size_t>((round % 2) * count + file)]);
    }
    if (any_failed()) break;
    if (stop && stop()) {
      for (staged_files* o : outs) o->discard();
      return false;
    }
#pragma omp parallel for schedule(dynamic, 1) if (team > 1 && most_lines > block) num_threads(team)
    for (int job = 0; job < count * blocks_at_once; ++job) {
      const int file = job / blocks_at_once, b = job % blocks_at_once;
      const line_file& lf = files[static_cast<std::size_t>(file)];
      line_buffer& lines = buffer(round, file, b);
      lines.used = 0;
      const int begin = lf.from + first + b * block;
      const int end = std::min(lf.lines, begin + block);
      if (begin < end) format.append(lf, 0, begin, end, lines);
    }
    for (int file = 0; file < count; ++file) {
      std::vector<iovec> pieces;
      for (int b = 0; b < blocks_at_once; ++b) {
        const line_buffer& t = buffer(round, file, b);
        if (t.used > 0) pieces.push_back(iovec{t.data.get(), t.used});
      }
      const line_file& lf = files[static_cast<std::size_t>(file)];
      if (!pieces.empty())
        written_by[static_cast<std::size_t>((round % 2) * count + file)] =
            lf.out->write_behind(lf.k, std::move(pieces));
      const int left = lf.lines - lf.from;  // this file's lines to write
      if (left > first && left <= first + per_round) lf.out->flush_behind(lf.k);
    }
  }
  return true;
}

}  // namespace duowalk
