// The limits on one input's process in `kin export` (memory and time), the
// default share of memory, how the limits are put in words, and how much
// memory a process holds.
#ifndef KIN_HOST_RUN_JOB_LIMITS_H_
#define KIN_HOST_RUN_JOB_LIMITS_H_

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kin::host {

struct JobLimits {
  uint64_t memoryBytes = 0;  // more than the process held when it started
  uint32_t seconds = 0;
};

// The least memory a job gets by default.
inline constexpr uint64_t kMinMemoryShare = uint64_t{1} << 30;

// `maxMemory` when it is not 0; else the machine's physical memory divided
// among `jobs` processes, in whole MiB, but at least `kMinMemoryShare`
// (also when the machine's memory cannot be learnt).
uint64_t MemoryShare(uint64_t maxMemory, unsigned jobs);

// "4 GiB", "512 MiB", "1536 KiB": the largest binary unit that says
// `bytes` exactly; else the largest unit it reaches, in tenths rounded down
// ("11.6 GiB"); "1000 bytes" below 1 KiB.
std::string MemoryText(uint64_t bytes);

// "10 minutes", "1 hour", "90 seconds": the largest unit that says
// `seconds` exactly.
std::string DurationText(uint32_t seconds);

// The resident memory (the pages in RAM) of process `pid`, in bytes, from
// /proc; 0 when it cannot be read (the process is gone).
uint64_t ResidentBytes(pid_t pid);

// The memory of the calling process, in bytes, from one read of /proc.
struct MemoryUse {
  uint64_t addressSpaceBytes = 0;  // virtual memory
  uint64_t residentBytes = 0;      // pages in RAM
};

// Both figures 0 when they cannot be read.
MemoryUse OwnMemoryUse();

}  // namespace kin::host

#endif  // KIN_HOST_RUN_JOB_LIMITS_H_
