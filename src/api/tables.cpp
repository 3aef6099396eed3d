// The library's lists of what the walk's tables hold: the coin kinds and the
// result files.
#include "coins/coin_kinds.h"
#include "duowalk/duowalk.h"
#include "model/observables.h"

namespace duowalk {

std::vector<coin_code> coin_codes() {
  std::vector<coin_code> codes;
  for (const coin_kind_entry& e : coin_kinds()) codes.push_back({code_of(e.kind), e.name, e.coin});
  return codes;
}

std::vector<std::string> result_file_names() {
  std::vector<std::string> names;
  for (const node_result& n : node_results) names.emplace_back(n.file);
  for (const observable& o : observables)
    if (o.file != nullptr) names.emplace_back(o.file);
  return names;
}

}  // namespace duowalk
