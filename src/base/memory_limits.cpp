#include "base/memory_limits.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace duowalk {

namespace {

// The whole of a small system file; empty when it cannot be read.
std::string text_of(const std::string& path) {
  std::ifstream in(path);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value of "<key>: <number> kB" in a /proc file, in bytes; 0 when absent.
std::uint64_t kib_field(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size() + 1, key + ":") != 0) continue;
    return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10) * 1024;
  }
  return 0;
}

// A cgroup file's number; 0 for "max", a value no machine has (cgroup v1
// writes 2^63 rounded down to a page for none) or an unreadable file.
std::uint64_t cgroup_number(const std::string& path) {
  const std::string text = text_of(path);
  if (text.empty() || text.compare(0, 3, "max") == 0) return 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str() || v >= (1ull << 62)) return 0;
  return v;
}

// The resource limit's soft value; 0 for RLIM_INFINITY.
std::uint64_t soft_limit(int resource) {
  rlimit r{};
  if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::uint64_t>(r.rlim_cur);
}

// The cgroup and its ancestors, from the cgroup itself up: "/a/b" gives
// "/a/b", "/a" and "" (the root of the hierarchy).
std::vector<std::string> cgroup_and_ancestors(std::string path) {
  std::vector<std::string> out;
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (;;) {
    out.push_back(path);
    if (path.empty()) break;
    path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  }
  return out;
}

// The cgroup limit with the least room left along the process's cgroup and
// its ancestors: cgroup v2 (the line "0::<path>" of /proc/self/cgroup,
// memory.max and memory.current), else cgroup v1's memory controller
// (memory.limit_in_bytes and memory.usage_in_bytes).
void read_cgroup(const std::string& root, memory_limits& l) {
  std::istringstream in(text_of(root + "/proc/self/cgroup"));
  std::string line;
  std::string v2, v1;
  bool has_v2 = false, has_v1 = false;
  while (std::getline(in, line)) {
    const std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    std::string controllers(1, ',');  // ",memory," etc., to find a whole name
    controllers.append(line, a + 1, b - a - 1).push_back(',');
    if (line.compare(0, a, "0") == 0 && b == a + 1) {
      v2 = line.substr(b + 1);
      has_v2 = true;
    } else if (controllers.find(",memory,") != std::string::npos) {
      v1 = line.substr(b + 1);
      has_v1 = true;
    }
  }
  const auto consider = [&l](std::uint64_t max, std::uint64_t current) {
    if (max == 0) return;
    const std::uint64_t room = max > current ? max - current : 0;
    const std::uint64_t best = l.cgroup > l.cgroup_used ? l.cgroup - l.cgroup_used : 0;
    if (l.cgroup == 0 || room < best) {
      l.cgroup = max;
      l.cgroup_used = current;
    }
  };
  if (has_v2)
    for (const std::string& g : cgroup_and_ancestors(v2)) {
      const std::string dir = root + "/sys/fs/cgroup" + g;
      consider(cgroup_number(dir + "/memory.max"), cgroup_number(dir + "/memory.current"));
    }
  if (has_v1 && l.cgroup == 0)
    for (const std::string& g : cgroup_and_ancestors(v1)) {
      const std::string dir = root + "/sys/fs/cgroup/memory" + g;
      consider(cgroup_number(dir + "/memory.limit_in_bytes"),
               cgroup_number(dir + "/memory.usage_in_bytes"));
    }
}

}  // namespace

memory_limits this_process_limits(const std::string& root) {
  memory_limits l;
  l.available = kib_field(text_of(root + "/proc/meminfo"), "MemAvailable");
  const std::string status = text_of(root + "/proc/self/status");
  l.address_space = soft_limit(RLIMIT_AS);
  l.address_space_used = kib_field(status, "VmSize");
  l.data = soft_limit(RLIMIT_DATA);
  l.data_used = kib_field(status, "VmData");
  l.stack = soft_limit(RLIMIT_STACK);
  read_cgroup(root, l);
  return l;
}

std::string human_bytes(std::uint64_t b) {
  char buf[64];
  const double gib = static_cast<double>(b) / (1024.0 * 1024.0 * 1024.0);
  if (gib >= 1.0)
    std::snprintf(buf, sizeof buf, "%.1f GiB", gib);
  else
    std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(b) / (1024.0 * 1024.0));
  return buf;
}

}  // namespace duowalk
