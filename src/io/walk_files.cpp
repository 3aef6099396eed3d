#include "io/walk_files.h"

#include <algorithm>
#include <utility>

#include "model/observables.h"

namespace duowalk {

namespace {

// The queue of instants of a walk on lat: about 8 MB, at least 64 instants,
// never more than the walk has.
int queue_slots(const lattice& lat, int instants) {
  const std::size_t row = 2 * static_cast<std::size_t>(lat.Nodes1D) * sizeof(double);
  return std::min(instants, std::max(64, static_cast<int>((std::size_t{8} << 20) / row)));
}

// The instants whose lines the writer appends at a time: a few thousand lines.
int batch_instants(const lattice& lat) { return std::max(1, 8192 / lat.Nodes1D); }

}  // namespace

std::uint64_t walk_files::held_bytes(const lattice& lat, int instants, bool marginals,
                                     bool snapshots) {
  const std::uint64_t n1 = static_cast<std::uint64_t>(lat.Nodes1D);
  std::uint64_t bytes = 0;
  if (snapshots)
    bytes += static_cast<std::uint64_t>(lat.Nodes) * sizeof(double) + line_files_text_bytes(1);
  if (marginals)
    bytes += static_cast<std::uint64_t>(queue_slots(lat, instants)) * 2 * n1 * sizeof(double) +
             static_cast<std::uint64_t>(batch_instants(lat)) * n1 * line_bytes;
  return bytes;
}

walk_files::walk_files(const std::string& folder, const lattice& lat, int instants, bool marginals,
                       bool snapshots)
    : lat_(lat), format_(lat), instants_(instants) {
  if (marginals) {
    main_.emplace(folder);
    for (const marginal_result& m : marginal_results) {
      if (!m.per_position) continue;
      line_file f(m.file, {}, instants * lat.Nodes1D, line_kind::instant);
      f.out = &*main_;
      f.k = main_->create(m.file);
      if (f.k < 0) {  // left to the end, which reports it
        marginals_.clear();
        main_.reset();
        break;
      }
      main_->reserve(f.k, format_.bytes(f));
      marginals_.push_back(f);
    }
    slots_ = queue_slots(lat, instants);
    if (!marginals_.empty())
      queue_.resize(static_cast<std::size_t>(slots_) * 2 * static_cast<std::size_t>(lat.Nodes1D));
  }
  if (snapshots) snaps_.emplace(folder_name(folder, "snapshots"));
}

walk_files::~walk_files() { writer_.finish(); }

bool walk_files::take_snapshot(int t, std::span<const double> P) {
  if (!snaps_ || snapshot_busy_.load(std::memory_order_acquire)) return false;
  snapshot_busy_.store(true, std::memory_order_relaxed);
  snapshot_.assign(P.begin(), P.end());
  writer_.post([this, t] {
    // One thread formats (the walk's team is busy); a file that cannot be
    // made now is left to the end, where its fault is reported.
    const std::string& name = names_.emplace_back(snapshot_file(t));
    const int k = snaps_->create(name);
    if (k >= 0) {
      std::vector<line_file> file{{name.c_str(), snapshot_, lat_.Nodes}};
      file[0].out = &*snaps_;
      file[0].k = k;
      write_line_files(lat_, file, {}, 1);
      snapshots_written_.push_back(t);
    }
    snapshot_busy_.store(false, std::memory_order_release);
  });
  return true;
}

void walk_files::take_marginals(int t, std::span<const double> P_x, std::span<const double> P_y) {
  const int queued = queued_.load(std::memory_order_relaxed);
  if (marginals_.empty() || full_) return;
  if (t != queued || queued - written_.load(std::memory_order_acquire) >= slots_) {
    full_ = true;  // what is queued is written now, the rest at the end
    if (handed_ < queued) writer_.post([this] { append_marginals(); });
    handed_ = queued;
    return;
  }
  const std::size_t n1 = static_cast<std::size_t>(lat_.Nodes1D);
  double* slot = queue_.data() + static_cast<std::size_t>(t % slots_) * 2 * n1;
  std::copy(P_x.begin(), P_x.begin() + static_cast<long>(n1), slot);
  std::copy(P_y.begin(), P_y.begin() + static_cast<long>(n1), slot + n1);
  queued_.store(t + 1, std::memory_order_release);
  // The writer is asked for a batch of instants at a time, and for the last.
  if (t + 1 - handed_ >= batch_instants(lat_) || t + 1 == instants_) {
    handed_ = t + 1;
    writer_.post([this] { append_marginals(); });
  }
}

void walk_files::append_marginals() {
  const int up = queued_.load(std::memory_order_acquire);
  const int n1 = lat_.Nodes1D;
  // A batch of instants at a time, which bounds the text held.
  for (int from = written_.load(std::memory_order_relaxed); from < up;) {
    const int to = std::min(up, from + batch_instants(lat_));
    for (std::size_t m = 0; m < marginals_.size(); ++m) {
      line_file one = marginals_[m];
      text_.used = 0;
      for (int u = from; u < to; ++u) {
        one.values = std::span<const double>(
            queue_.data() + (static_cast<std::size_t>(u % slots_) * 2 + m) * n1,
            static_cast<std::size_t>(n1));
        format_.append(one, u * n1, u * n1, (u + 1) * n1, text_);
      }
      main_->write(one.k, text_.data.get(), text_.used);
    }
    written_.store(to, std::memory_order_release);
    from = to;
  }
}

void walk_files::finish() {
  writer_.finish();
  for (line_file& f : marginals_) f.from = written_.load() * lat_.Nodes1D;
}

}  // namespace duowalk
