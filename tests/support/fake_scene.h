// A scene built on the module's own header, for every test that hands scene
// objects to the module's writers or to `ExportAnim`.
//
// `FakeSkeleton` holds its bones by index, made from a `TreeShape` or added
// one by one, and lays out each children list over ring blocks of chosen
// sizes (see `fake::Ring`). It poses the bones with a function of (bone,
// frame), logs every call the module makes, stamped with the shared test
// clock, and tells what the file must hold: the bones in pre-order with
// their parents, the bone tree and the records of each frame.
// `FakeAnimation` holds an `AnimInfo` whose events are allocated as a host
// must and watched by the allocation tracker; events the module did not
// release are released when it goes away.
#ifndef KIN_TESTS_SUPPORT_FAKE_SCENE_H_
#define KIN_TESTS_SUPPORT_FAKE_SCENE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "tests/support/kin_bytes.h"
#include "tests/support/ring.h"

namespace fake {

// Fills the pose of `bone` (its index in the skeleton) at `frame`: position
// x, y, z, then rotation x, y, z, w.
using PoseFunction = std::function<void(int bone, int frame, float out[7])>;

// Position (bone, frame, 0.5), rotation (bone / 4, -0.5, frame / 8, 1), with
// the frame taken modulo 100000: every value exact in binary, and no two
// records of bones below 100000 alike over 100000 frames.
void DefaultPose(int bone, int frame, float out[7]);
// 100 * (frame mod 1000) + 10 * bone + i + 0.25 for the i-th value: seven
// different values in every record, none shared by two bones of one frame,
// every one exact in binary for bones below 100000.
void DistinctPose(int bone, int frame, float out[7]);

// A bone tree described in one expression: the bone's name, its children in
// order, and the sizes of the blocks its children list is split over (as
// `Ring::Assign` takes them; none: one block).
struct TreeShape {
  std::string name;
  std::vector<TreeShape> children;
  std::vector<int> blocks;
};

// One call the module made into the scene.
struct Call {
  enum Kind { kSetFrame, kGetName, kGetPosition, kGetRotation } kind;
  int subject;    // the frame for kSetFrame, else the bone index
  uint64_t tick;  // when it was made, on the shared test clock
  // Calls compare by kind and subject; the tick only orders them.
  bool operator==(const Call& o) const {
    return kind == o.kind && subject == o.subject;
  }
};

// A bone as the file must list it.
struct ListedBone {
  int bone;          // its index in the skeleton
  std::string name;  // the empty text for a bone whose name is null
  int parent;        // the parent's position in the listing; -1 for the root
};

class FakeSkeleton;

// A bone of a `FakeSkeleton`: answers with its name and the skeleton's pose,
// logging every call in the skeleton's `calls`.
class FakeBone final : public Bone {
 public:
  FakeBone(FakeSkeleton* owner, int index, std::string name, bool nullName)
      : owner_(owner),
        index_(index),
        name_(std::move(name)),
        nullName_(nullName) {}
  ~FakeBone() = default;
  const char* GetName() override;
  void GetPosition(float out[3]) override;
  void GetRotation(float out[4]) override;

 private:
  friend class FakeSkeleton;
  FakeSkeleton* owner_;
  int index_;
  std::string name_;
  bool nullName_;
  Ring<Bone> ring_;
  std::vector<int> children_;
  std::vector<int> blockSizes_;
};

// A skeleton whose bones are numbered in the order they were added.
class FakeSkeleton final : public Skeleton {
 public:
  FakeSkeleton() = default;
  // Adds the bones of `shape` in pre-order, so that each bone's index is its
  // position in the file, poses them with `pose` and builds. Throws
  // `std::invalid_argument` when a split of blocks does not fit its children.
  explicit FakeSkeleton(const TreeShape& shape,
                        PoseFunction pose = DefaultPose);
  // Bones point back at their skeleton: it stays where it was made.
  FakeSkeleton(const FakeSkeleton&) = delete;
  FakeSkeleton& operator=(const FakeSkeleton&) = delete;
  ~FakeSkeleton() = default;

  // Adds a bone under `parent` (-1 for the root, which must come first) and
  // returns its index. `nullName` makes `GetName` return null. Throws
  // `std::invalid_argument` when the parent is not an earlier bone.
  int AddBone(const std::string& name, int parent = -1, bool nullName = false);
  // Splits `bone`'s children list into blocks of these sizes.
  void SetBlockSizes(int bone, std::vector<int> sizes);
  // Lays out every children list and sets `root`. Call after the last change.
  // Throws `std::invalid_argument` when a split does not fit its children.
  void Build();

  void Destroy() override {}
  void SetFrame(int frame) override;

  // The record `pose` gives `bone` at `frame`, as the file must hold it.
  kin_bytes::Record RecordAt(int bone, int frame) const;
  // The records of every bone at `frame`, in the order the file holds them.
  std::vector<kin_bytes::Record> RecordsAt(int frame) const;
  // The bones in pre-order, children in list order, as the file lists them.
  // Empty before the first bone.
  std::vector<ListedBone> PreOrder() const;
  // The bone tree with the names the file must hold. Needs a root.
  kin_bytes::BoneNode BoneTree() const;

  // The frames `SetFrame` was called with, in order.
  std::vector<int> PosedFrames() const;

  PoseFunction pose = DefaultPose;
  std::vector<Call> calls;
  int size() const { return static_cast<int>(bones_.size()); }

 private:
  friend class FakeBone;
  kin_bytes::BoneNode BoneTreeFrom(int bone) const;

  std::vector<std::unique_ptr<FakeBone>> bones_;
  int currentFrame_ = 0;
};

// Builds R(A(C), B) in an empty skeleton, with R's children in two blocks of
// one: bones 0 = R, 1 = A, 2 = B, 3 = C, so pre-order is 0, 1, 3, 2.
void BuildTreeRACB(FakeSkeleton& skeleton);

// An animation record whose events are watched by the allocation tracker.
// The opaque words start as 0x11223344 and 0xA5A5F00D.
class FakeAnimation {
 public:
  FakeAnimation(const std::string& name, int32_t start, int32_t end);
  ~FakeAnimation();
  FakeAnimation(const FakeAnimation&) = delete;
  FakeAnimation& operator=(const FakeAnimation&) = delete;

  // Allocates an event as a host must (`new`, `new char[]`); a null name
  // gives the empty text.
  AnimEvent* AddEvent(int32_t frame, uint32_t value, const char* name);
  // Lays out the events list over blocks of these sizes; call after the last
  // `AddEvent`. Throws `std::invalid_argument` when the sizes do not fit.
  void BuildEvents(std::vector<int> blockSizes = {});
  // True when every event's name and record were released exactly once.
  bool AllReleasedOnce() const;
  // True when no event's name or record was released.
  bool NoneReleased() const;
  // The latest release stamp of any event part, 0 if none.
  uint64_t LastReleaseTick() const;

  AnimInfo info{};

 private:
  std::string name_;
  std::vector<AnimEvent*> events_;
  std::vector<char*> names_;
  Ring<AnimEvent> ring_;
};

}  // namespace fake

#endif  // KIN_TESTS_SUPPORT_FAKE_SCENE_H_
