/*
 * Reads memory figures from /proc statm and sets and words the per-job limits. MemoryShare picks
 * the memory limit, MemoryText and DurationText give the words used in error messages, and
 * ResidentBytes and OwnMemoryUse read a process's pages.
 */
#include "host/run/job_limits.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kin::host {
namespace {

// The size and the resident set of /proc/<process>/statm, in bytes; zeros
// when they cannot be read. Reads with plain system calls, so that a child
// process may call it.
MemoryUse StatmMemory(const char* process) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/statm", process);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[256];
  ssize_t got;
  do {
    got = read(fd, text, sizeof text - 1);
  } while (got < 0 && errno == EINTR);
  close(fd);
  if (got <= 0) return {};
  text[got] = '\0';
  const long pageSize = sysconf(_SC_PAGESIZE);
  // statm starts with the total size, then the resident count, both in pages and separated by a
  // space; strtoull reads each up to the next space.
  const char* resident = std::strchr(text, ' ');
  if (pageSize <= 0 || resident == nullptr) return {};
  const uint64_t page = static_cast<uint64_t>(pageSize);
  return {std::strtoull(text, nullptr, 10) * page,
          std::strtoull(resident + 1, nullptr, 10) * page};
}

}  // namespace

uint64_t MemoryShare(uint64_t maxMemory, unsigned jobs) {
  if (maxMemory != 0) return maxMemory;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kMinMemoryShare;
  const uint64_t machine =
      static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  // Whole MiB, so that the limit reads plainly in messages.
  const uint64_t share = machine / std::max(jobs, 1u) >> 20 << 20;
  return std::max(kMinMemoryShare, share);
}

std::string MemoryText(uint64_t bytes) {
  const char* const units[] = {"TiB", "GiB", "MiB", "KiB"};
  for (int i = 0; i < 4; ++i) {
    const int shift = 10 * (4 - i);
    const uint64_t unit = uint64_t{1} << shift;
    // This first pass takes the largest unit that divides exactly, so 1572864 bytes reads "1536
    // KiB" rather than a tenths form.
    if (bytes >= unit && bytes % unit == 0) {
      return std::to_string(bytes >> shift) + " " + units[i];
    }
  }
  for (int i = 0; i < 4; ++i) {
    const int shift = 10 * (4 - i);
    if (bytes >= (uint64_t{1} << shift)) {
      // Tenths, rounded down: "more than 11.6 GiB" stays true.
      const uint64_t whole = bytes >> shift;
      // Example: 1572865 bytes gives whole 1 MiB and a remainder of 524289, times 10 shifted down
      // to 5, so "1.5 MiB".
      const uint64_t tenth = ((bytes - (whole << shift)) * 10) >> shift;
      return std::to_string(whole) + "." + std::to_string(tenth) + " " +
             units[i];
    }
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string DurationText(uint32_t seconds) {
  const struct {
    uint32_t length;
    const char* name;
  } units[] = {{3600, "hour"}, {60, "minute"}, {1, "second"}};
  for (const auto& unit : units) {
    if (seconds >= unit.length && seconds % unit.length == 0) {
      const uint32_t count = seconds / unit.length;
      return std::to_string(count) + " " + unit.name + (count == 1 ? "" : "s");
    }
  }
  // Only 0 reaches here, since every nonzero count divides by the 1-second unit.
  return "0 seconds";
}

uint64_t ResidentBytes(pid_t pid) {
  return StatmMemory(std::to_string(pid).c_str()).residentBytes;
}

MemoryUse OwnMemoryUse() { return StatmMemory("self"); }

}  // namespace kin::host
