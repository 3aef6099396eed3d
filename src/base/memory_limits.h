// What memory this process can still have: the machine's available memory,
// the process's resource limits and its control group's limit, each with what
// it has used of them, read from the system as they stand.
#pragma once

#include <cstdint>
#include <string>

namespace duowalk {

struct memory_limits {
  // Each limit is 0 when there is none or it cannot be read.
  std::uint64_t available = 0;           // MemAvailable of /proc/meminfo
  std::uint64_t address_space = 0;       // RLIMIT_AS (ulimit -v)
  std::uint64_t address_space_used = 0;  // VmSize: the address space mapped now
  std::uint64_t data = 0;                // RLIMIT_DATA (ulimit -d)
  std::uint64_t data_used = 0;           // VmData: the private writable mappings now
  std::uint64_t cgroup = 0;              // memory.max of the process's cgroup (v2), or of
                                         // the tightest of its ancestors
  std::uint64_t cgroup_used = 0;         // memory.current of that cgroup; 0: unknown
  std::uint64_t stack = 0;               // RLIMIT_STACK: the size of each new thread's stack
};

// The limits of this process now. `root` is put before every file read
// (/proc/..., /sys/fs/cgroup/...), so that a test can lay out a tree of its
// own; the resource limits come from getrlimit, whatever the root.
memory_limits this_process_limits(const std::string& root = "");

// "12.3 GiB", "45.6 MiB": the size in binary units, one decimal.
std::string human_bytes(std::uint64_t bytes);

}  // namespace duowalk
