/*
 * Turns a run's results into one flat byte string and rebuilds them from it. The writer appends a
 * mark, then the fields in a fixed order, each array preceded by its 64-bit length; kept
 * realisations follow in the same form, nested one level deep. The reader moves a single position
 * through the bytes in that same order, so both sides must change together. Reading fails with an
 * exception when the bytes run short or over, carry another mark, or hold arrays that do not fit
 * the lattice and instants.
 */
#include "api/realisation_bytes.h"

#include <complex>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "model/observables.h"

namespace duowalk {

namespace {

// The mark: the format's name and version, then a number whose bytes show the
// byte order, then the number of series the build records (with the
// marginals and the coincidence); format 3 carried the snapshots after P,
// format 4 every seed, the standard errors, the kept states, the walk's text
// and each realisation's own results too.
constexpr char format_name[8] = {'d', 'u', 'o', 'w', 'a', 'l', 'k', '4'};
// Copied raw like any other number, so a machine of the opposite byte order reads it as 0x04030201
// and the comparison in realisation_from_bytes fails.
constexpr std::uint32_t byte_order = 0x01020304u;
constexpr std::uint32_t series_count =
    static_cast<std::uint32_t>(std::size(observables) + std::size(marginal_results));

// Every series of a set, the observables' then the marginals', as bytes do.
template <class Set, class F>
void for_each_series(Set& s, F f) {
  // The order of the two tables is part of the format: no name goes with a series, so the reader
  // tells them apart by position alone.
  for (const observable& o : observables) f(s.*o.values);
  for (const marginal_result& m : marginal_results) f(s.*m.values);
}

// The bytes of d after the mark, an upper bound.
std::size_t byte_size(const results::data& d) {
  std::size_t size =
      4 * sizeof(std::int32_t) + sizeof(double) + (2 * series_count + 8) * sizeof(std::uint64_t) +
      d.seeds.size() * sizeof(std::uint32_t) +
      (d.P_av.size() + d.P.size() + d.series.snapshots.size()) * sizeof(double) +
      (d.series.snapshot_times.size() + d.state_times.size()) * sizeof(std::int32_t) +
      d.states.size() * sizeof(std::complex<double>);
  for_each_series(d.series, [&size](const std::vector<double>& v) { size += v.size() * 8; });
  for_each_series(d.error, [&size](const std::vector<double>& v) { size += v.size() * 8; });
  if (d.parameter_text) size += d.parameter_text->size();
  for (const results& e : d.each) size += byte_size(results::data::of(e));
  return size;
}

struct writer {
  std::vector<char> out;
  // The old size is kept as an index rather than a pointer, since resize may move the storage.
  // With n = 0 the source may be a null pointer, which memcpy must not be given.
  void raw(const void* p, std::size_t n) {
    const std::size_t at = out.size();
    out.resize(at + n);
    if (n > 0) std::memcpy(out.data() + at, p, n);
  }
  // T must be trivially copyable. Callers cast to a fixed-width type first, so the bytes do not
  // depend on the width of int or size_t.
  template <class T>
  void value(const T& v) {
    raw(&v, sizeof v);
  }
  void doubles(std::span<const double> v) {
    value(static_cast<std::uint64_t>(v.size()));
    raw(v.data(), v.size() * sizeof(double));
  }
  void instants(const std::vector<int>& v) {
    value(static_cast<std::uint64_t>(v.size()));
    for (const int t : v) value(static_cast<std::int32_t>(t));
  }
  void results_of(const results::data& d);
};

// The order of these calls is the layout that reader::results_of follows. Nested realisations
// carry no mark of their own; the one at the front covers them.
void writer::results_of(const results::data& d) {
  value(static_cast<std::int32_t>(d.lat.N));
  value(static_cast<std::int32_t>(d.instants));
  value(static_cast<std::int32_t>(d.series.certain_hit_instant));
  value(d.total_probability);
  value(static_cast<std::uint64_t>(d.seeds.size()));
  for (const unsigned s : d.seeds) value(static_cast<std::uint32_t>(s));
  for_each_series(d.series, [this](const std::vector<double>& v) { doubles(v); });
  doubles(d.P_av);
  doubles(d.P);
  instants(d.series.snapshot_times);
  doubles(d.series.snapshots);
  for_each_series(d.error, [this](const std::vector<double>& v) { doubles(v); });
  instants(d.state_times);
  value(static_cast<std::uint64_t>(d.states.size()));
  raw(d.states.data(), d.states.size() * sizeof(std::complex<double>));
  // A separate flag keeps a missing text distinct from one that is present but empty.
  value(static_cast<std::int32_t>(d.parameter_text ? 1 : 0));
  if (d.parameter_text) {
    value(static_cast<std::uint64_t>(d.parameter_text->size()));
    raw(d.parameter_text->data(), d.parameter_text->size());
  }
  value(static_cast<std::uint64_t>(d.each.size()));
  for (const results& e : d.each) results_of(results::data::of(e));
}

[[noreturn]] void fault(const std::string& what) {
  throw std::runtime_error("duowalk: a realisation's " + what);
}

// Throughout, at stays no greater than in.size(), so the subtraction in.size() - at cannot wrap
// around.
struct reader {
  std::span<const char> in;
  std::size_t at = 0;
  void raw(void* p, std::size_t n) {
    // Compared with what is left, not as at + n, which could overflow for a huge n.
    if (n > in.size() - at) fault("bytes end early");
    if (n == 0) return;  // an empty array (the marginals of a run that does not record them)
    std::memcpy(p, in.data() + at, n);
    at += n;
  }
  template <class T>
  T value() {
    // Copied out instead of read through a cast pointer, because values follow each other without
    // padding and may be unaligned.
    T v;
    raw(&v, sizeof v);
    return v;
  }
  // A count of entries of `size` bytes each, which the bytes left must hold.
  std::size_t count(std::size_t size) {
    // Dividing avoids the overflow that n * size could have, and the check comes before the caller
    // resizes, so a false length cannot ask for a huge allocation. With 20 bytes left and entries
    // of 8, a count of 2 passes and 3 is refused.
    const std::uint64_t n = value<std::uint64_t>();
    if (n > (in.size() - at) / size) fault("bytes end early");
    return static_cast<std::size_t>(n);
  }
  template <class Vector>
  void doubles(Vector& v) {
    v.resize(count(sizeof(double)));
    raw(v.data(), v.size() * sizeof(double));
  }
  void instants(std::vector<int>& v) {
    v.resize(count(sizeof(std::int32_t)));
    for (int& t : v) t = value<std::int32_t>();
  }
  // One results' bytes; each realisation's own (depth 1) keep none of theirs.
  std::shared_ptr<results::data> results_of(int depth);
};

// The arrays of d fit its lattice and instants.
void check_sizes(const results::data& d) {
  // Both casts need non-negative values, which reader::results_of ensures before it gets here. For
  // N = 1 there are 9 nodes, so two snapshots must hold 18 values and two kept states 72
  // amplitudes.
  const std::size_t nodes = static_cast<std::size_t>(d.lat.Nodes);
  const std::size_t instants = static_cast<std::size_t>(d.instants);
  if (d.P.size() != nodes || d.P_av.size() != nodes) fault("distributions do not fit its lattice");
  if (d.series.snapshot_times.size() > instants) fault("snapshots do not fit its instants");
  if (d.series.snapshots.size() != d.series.snapshot_times.size() * nodes)
    fault("snapshots do not fit its lattice");
  // The marginals, where the run records them.
  for (const marginal_result& m : marginal_results)
    if (!(d.series.*m.values).empty() &&
        (d.series.*m.values).size() !=
            instants * static_cast<std::size_t>(m.per_position ? d.lat.Nodes1D : 1))
      fault("marginals do not fit its lattice");
  // A standard error, where there is one, for every value of its series.
  for (const observable& o : observables)
    if (!(d.error.*o.values).empty() && (d.error.*o.values).size() != (d.series.*o.values).size())
      fault("standard errors do not fit its series");
  for (const marginal_result& m : marginal_results)
    if (!(d.error.*m.values).empty() && (d.error.*m.values).size() != (d.series.*m.values).size())
      fault("standard errors do not fit its series");
  if (d.state_times.size() > instants || d.states.size() != d.state_times.size() * 4 * nodes)
    fault("kept states do not fit its lattice");
  // Each of these passed its own check_sizes when it was read, so only its agreement with the
  // enclosing results is left to compare.
  for (const results& e : d.each) {
    const results::data& one = results::data::of(e);
    if (one.lat.N != d.lat.N || one.instants != d.instants)
      fault("realisations are not of its lattice");
  }
}

std::shared_ptr<results::data> reader::results_of(int depth) {
  auto d = std::make_shared<results::data>();
  const std::int32_t N = value<std::int32_t>();
  // 23169 is the largest N whose node count (2N + 1)^2 fits a signed 32-bit integer: 46339^2 =
  // 2147302921 does, while 46341^2 = 2147488281 exceeds 2147483647. The check must precede
  // make_lattice.
  if (N < 0 || N > 23169) fault("lattice is out of range");
  d->lat = make_lattice(N);
  d->instants = value<std::int32_t>();
  if (d->instants < 0) fault("instants are out of range");
  d->series.certain_hit_instant = value<std::int32_t>();
  d->total_probability = value<double>();
  d->seeds.resize(count(sizeof(std::uint32_t)));
  if (d->seeds.empty()) fault("seeds are missing");
  for (unsigned& s : d->seeds) s = value<std::uint32_t>();
  for_each_series(d->series, [this](std::vector<double>& v) { doubles(v); });
  doubles(d->P_av);
  doubles(d->P);
  instants(d->series.snapshot_times);
  doubles(d->series.snapshots);
  for_each_series(d->error, [this](std::vector<double>& v) { doubles(v); });
  instants(d->state_times);
  d->states.resize(count(sizeof(std::complex<double>)));
  raw(d->states.data(), d->states.size() * sizeof(std::complex<double>));
  const std::int32_t has_text = value<std::int32_t>();
  if (has_text != 0 && has_text != 1) fault("parameter text is marked neither present nor absent");
  if (has_text == 1) {
    std::string text(count(1), '\0');
    raw(text.data(), text.size());
    d->parameter_text = std::move(text);
  }
  // Nested results vary in length, so one byte each serves as the least they can take. The depth
  // test ends the recursion: the outer call passes 1, and a nested result that claims further ones
  // is refused.
  const std::size_t each = count(1);
  if (each > 0 && depth > 0) fault("realisations hold realisations of their own");
  for (std::size_t k = 0; k < each; ++k) d->each.push_back(results::data::wrap(results_of(1)));
  check_sizes(*d);
  return d;
}

}  // namespace

std::vector<char> realisation_bytes(const results::data& d) {
  writer w;
  w.out.reserve(sizeof format_name + 2 * sizeof(std::uint32_t) + byte_size(d));
  w.raw(format_name, sizeof format_name);
  w.value(byte_order);
  w.value(series_count);
  w.results_of(d);
  // The explicit move is needed because out is a member of w, which a plain return would copy.
  return std::move(w.out);
}

std::shared_ptr<results::data> realisation_from_bytes(std::span<const char> bytes) {
  reader r{bytes};
  char name[sizeof format_name];
  r.raw(name, sizeof name);
  // The operands of || run left to right, so the byte order is read before the series count, and
  // neither is read once an earlier part differs.
  if (std::memcmp(name, format_name, sizeof name) != 0 || r.value<std::uint32_t>() != byte_order ||
      r.value<std::uint32_t>() != series_count)
    throw std::runtime_error(
        "duowalk: a realisation came from another build of duowalk or a machine of another "
        "byte order");
  std::shared_ptr<results::data> d = r.results_of(0);
  // Leftover bytes mean that the lengths read do not describe the whole input, so the result is
  // refused even though every field was read.
  if (r.at != bytes.size()) fault("bytes run on past its end");
  return d;
}

std::vector<char> results_bytes(const results& r) {
  return realisation_bytes(results::data::of(r));
}

results results_of_bytes(std::span<const char> bytes) {
  return results::data::wrap(realisation_from_bytes(bytes));
}

}  // namespace duowalk
