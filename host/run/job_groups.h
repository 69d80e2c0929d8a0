// Which inputs of a run share a child process, one after another.
//
// A child per input costs its fork, its exit and the pages it touches anew:
// about a millisecond of CPU here, several times the import and export of
// a small file (0.16 ms for a 9-bone, 30-frame BVH). So small files that go
// to a reader checking every read of its own (`Importer::ChecksEveryRead`)
// run several to a child: a `JobGroup` takes inputs in the run's order
// while they are small, of one job (they share its limits) and within a
// share of what is left for each child, so that every child gets work. Any
// other input, and any file over `kSharedInputBytes`, has a child of its
// own. A crash or a limit still fails only the input that was running: the
// runner starts the child's later inputs again in a new one.
#ifndef KIN_HOST_RUN_JOB_GROUPS_H_
#define KIN_HOST_RUN_JOB_GROUPS_H_

#include <cstddef>
#include <cstdint>

namespace kin::host {

// The largest input that shares a child.
inline constexpr uint64_t kSharedInputBytes = 1 << 20;
// The most bytes of input one child takes, and the most inputs.
inline constexpr uint64_t kSharedChildBytes = 8 << 20;
inline constexpr size_t kSharedChildInputs = 64;

// What the grouping needs to know of an input.
struct GroupedInput {
  bool checksEveryRead = false;  // `Importer::ChecksEveryRead`
  uint64_t bytes = 0;            // its size (0: unknown, taken as too large)
  const void* job = nullptr;     // its job, whose limits the child has
};

// The inputs of one child, taken in order.
class JobGroup {
 public:
  // `waiting`: the inputs not started yet; `children`: how many children
  // the run keeps going at once (at least 1).
  JobGroup(size_t waiting, size_t children);

  // Whether `input` joins the group; it is then counted in. The first
  // input always joins; one that may not share joins only an empty group,
  // which it closes.
  bool Add(const GroupedInput& input);

  // Whether no further input can join.
  bool closed() const { return closed_; }
  size_t size() const { return inputs_; }

 private:
  static bool Shares(const GroupedInput& input);

  size_t cap_;
  size_t inputs_ = 0;
  uint64_t bytes_ = 0;
  const void* job_ = nullptr;
  bool closed_ = false;
};

}  // namespace kin::host

#endif  // KIN_HOST_RUN_JOB_GROUPS_H_
