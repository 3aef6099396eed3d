#include "io/snapshot_files.h"

#include <utility>

#include "io/line_files.h"
#include "model/observables.h"

namespace duowalk {

snapshot_files::snapshot_files(std::string folder, const lattice& lat)
    : out_(std::move(folder)), lat_(lat) {}

snapshot_files::~snapshot_files() { writer_.finish(); }

bool snapshot_files::hand_over(int t, std::span<const double> P) {
  if (busy_.load(std::memory_order_acquire)) return false;
  busy_.store(true, std::memory_order_relaxed);
  copy_.assign(P.begin(), P.end());
  writer_.post([this, t] {
    // One thread formats (the walk's team is busy); a file that cannot be
    // made now is left to the end, where its fault is reported.
    const std::string& name = names_.emplace_back(snapshot_file(t));
    const int k = out_.create(name);
    if (k >= 0) {
      std::vector<line_file> file{{name.c_str(), copy_, lat_.Nodes}};
      file[0].out = &out_;
      file[0].k = k;
      write_line_files(lat_, file, {}, 1);
      written_.push_back(t);
    }
    busy_.store(false, std::memory_order_release);
  });
  return true;
}

const std::vector<int>& snapshot_files::finish() {
  writer_.finish();
  return written_;
}

}  // namespace duowalk
