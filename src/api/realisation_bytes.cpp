#include "api/realisation_bytes.h"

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
// marginals and the coincidence); format 3 carries the snapshots after P.
constexpr char format_name[8] = {'d', 'u', 'o', 'w', 'a', 'l', 'k', '3'};
constexpr std::uint32_t byte_order = 0x01020304u;
constexpr std::uint32_t series_count =
    static_cast<std::uint32_t>(std::size(observables) + std::size(marginal_results));

struct writer {
  std::vector<char> out;
  void raw(const void* p, std::size_t n) {
    const char* c = static_cast<const char*>(p);
    out.insert(out.end(), c, c + n);
  }
  template <class T>
  void value(const T& v) {
    raw(&v, sizeof v);
  }
  void doubles(std::span<const double> v) {
    value(static_cast<std::uint64_t>(v.size()));
    raw(v.data(), v.size() * sizeof(double));
  }
};

struct reader {
  std::span<const char> in;
  std::size_t at = 0;
  void raw(void* p, std::size_t n) {
    if (n > in.size() - at) throw std::runtime_error("duowalk: a realisation's bytes end early");
    if (n == 0) return;  // an empty array (the marginals of a run that does not record them)
    std::memcpy(p, in.data() + at, n);
    at += n;
  }
  template <class T>
  T value() {
    T v;
    raw(&v, sizeof v);
    return v;
  }
  template <class Vector>
  void doubles(Vector& v) {
    const std::uint64_t n = value<std::uint64_t>();
    if (n > (in.size() - at) / sizeof(double))
      throw std::runtime_error("duowalk: a realisation's bytes end early");
    v.resize(static_cast<std::size_t>(n));
    raw(v.data(), v.size() * sizeof(double));
  }
};

}  // namespace

std::vector<char> realisation_bytes(const results::data& d) {
  writer w;
  std::size_t size = sizeof format_name + 6 * sizeof(std::uint32_t) + sizeof(double) +
                     (series_count + 2) * sizeof(std::uint64_t) +
                     (d.P_av.size() + d.P.size()) * sizeof(double) + sizeof(std::uint64_t) +
                     d.series.snapshot_times.size() * sizeof(std::int32_t) +
                     d.series.snapshots.size() * sizeof(double);
  for (const observable& o : observables) size += (d.series.*o.values).size() * sizeof(double);
  for (const marginal_result& m : marginal_results)
    size += (d.series.*m.values).size() * sizeof(double);
  w.out.reserve(size);
  w.raw(format_name, sizeof format_name);
  w.value(byte_order);
  w.value(series_count);
  w.value(static_cast<std::int32_t>(d.lat.N));
  w.value(static_cast<std::int32_t>(d.instants));
  w.value(static_cast<std::uint32_t>(d.seeds.empty() ? 0u : d.seeds.front()));
  w.value(static_cast<std::int32_t>(d.series.certain_hit_instant));
  w.value(d.total_probability);
  for (const observable& o : observables) w.doubles(d.series.*o.values);
  for (const marginal_result& m : marginal_results) w.doubles(d.series.*m.values);
  w.doubles(d.P_av);
  w.doubles(d.P);
  w.value(static_cast<std::uint64_t>(d.series.snapshot_times.size()));
  for (const int t : d.series.snapshot_times) w.value(static_cast<std::int32_t>(t));
  w.doubles(d.series.snapshots);
  return std::move(w.out);
}

std::shared_ptr<results::data> realisation_from_bytes(std::span<const char> bytes) {
  reader r{bytes};
  char name[sizeof format_name];
  r.raw(name, sizeof name);
  if (std::memcmp(name, format_name, sizeof name) != 0 || r.value<std::uint32_t>() != byte_order ||
      r.value<std::uint32_t>() != series_count)
    throw std::runtime_error(
        "duowalk: a realisation came from another build of duowalk or a machine of another "
        "byte order");
  auto d = std::make_shared<results::data>();
  const std::int32_t N = r.value<std::int32_t>();
  if (N < 0 || N > 23169)
    throw std::runtime_error("duowalk: a realisation's lattice is out of range");
  d->lat = make_lattice(N);
  d->instants = r.value<std::int32_t>();
  d->seeds = {r.value<std::uint32_t>()};
  d->series.certain_hit_instant = r.value<std::int32_t>();
  d->total_probability = r.value<double>();
  for (const observable& o : observables) r.doubles(d->series.*o.values);
  for (const marginal_result& m : marginal_results) r.doubles(d->series.*m.values);
  r.doubles(d->P_av);
  r.doubles(d->P);
  const std::uint64_t times = r.value<std::uint64_t>();
  if (times > static_cast<std::uint64_t>(d->instants))
    throw std::runtime_error("duowalk: a realisation's snapshots do not fit its instants");
  for (std::uint64_t k = 0; k < times; ++k)
    d->series.snapshot_times.push_back(r.value<std::int32_t>());
  r.doubles(d->series.snapshots);
  if (r.at != bytes.size())
    throw std::runtime_error("duowalk: a realisation's bytes run on past its end");
  const std::size_t nodes = static_cast<std::size_t>(d->lat.Nodes);
  if (d->P.size() != nodes || d->P_av.size() != nodes)
    throw std::runtime_error("duowalk: a realisation's distributions do not fit its lattice");
  if (d->series.snapshots.size() != d->series.snapshot_times.size() * nodes)
    throw std::runtime_error("duowalk: a realisation's snapshots do not fit its lattice");
  // The marginals, where the run records them.
  for (const marginal_result& m : marginal_results)
    if (!(d->series.*m.values).empty() &&
        (d->series.*m.values).size() !=
            static_cast<std::size_t>(d->instants) * (m.per_position ? d->lat.Nodes1D : 1))
      throw std::runtime_error("duowalk: a realisation's marginals do not fit its lattice");
  return d;
}

}  // namespace duowalk
