// The result files of a run whose snapshots were staged while it went on.
#pragma once

#include <functional>
#include <string>

#include "duowalk/duowalk.h"
#include "io/snapshot_files.h"

namespace duowalk {

// write_results(r, folder, stop, marginals), with r's snapshots staged in
// snapshots (folder/snapshots): those it took while the walk went on are
// there already, the rest are written with the other files.
bool write_results(const results& r, const std::string& folder, const std::function<bool()>& stop,
                   bool marginals, snapshot_files& snapshots);

}  // namespace duowalk
