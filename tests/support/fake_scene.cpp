/*
 * Implements the test scene. A `FakeSkeleton` keeps its bones by index in `bones_`, and each
 * `FakeBone` logs every call it gets with a tick from `alloc_tracker`, then answers from the
 * skeleton's `pose` at the frame last passed to `SetFrame`. Bones are added first and `Build` then
 * lays each children list over `Ring` blocks and sets `root`. `PreOrder`, `RecordsAt` and
 * `BoneTree` work out from the same indices what the file must hold. `FakeAnimation` allocates
 * events with `new`, watches them with the tracker, and in its destructor frees only the ones the
 * module did not release.
 */
#include "tests/support/fake_scene.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "tests/support/alloc_tracker.h"

namespace fake {

void DefaultPose(int bone, int frame, float out[7]) {
  out[0] = static_cast<float>(bone);
  // Taking the frame modulo 100000 keeps the values small enough to be exact floats. Dividing by 8
  // is exact in binary.
  out[1] = static_cast<float>(frame % 100000);
  out[2] = 0.5f;
  out[3] = 0.25f * static_cast<float>(bone);
  out[4] = -0.5f;
  out[5] = static_cast<float>(frame % 100000) / 8.0f;
  out[6] = 1.0f;
}

void DistinctPose(int bone, int frame, float out[7]) {
  // Computed in 64 bits. For a negative frame `%` is negative too: frame -1, bone 2 gives base
  // -80, so the values run from -79.75 up. Frame 3, bone 1 gives 310.25 through 316.25.
  const int64_t base = int64_t{frame % 1000} * 100 + int64_t{bone} * 10;
  for (int i = 0; i < 7; ++i) out[i] = static_cast<float>(base + i) + 0.25f;
}

const char* FakeBone::GetName() {
  owner_->calls.push_back({Call::kGetName, index_, alloc_tracker::Tick()});
  // A bone made with `nullName` answers null. `PreOrder` and `BoneTreeFrom` list it with an empty
  // name.
  return nullName_ ? nullptr : name_.c_str();
}

void FakeBone::GetPosition(float out[3]) {
  owner_->calls.push_back({Call::kGetPosition, index_, alloc_tracker::Tick()});
  float record[7];
  // Asks for the whole record and keeps the first three values. `GetRotation` keeps the four from
  // index 3 onward.
  owner_->pose(index_, owner_->currentFrame_, record);
  std::memcpy(out, record, 3 * sizeof(float));
}

void FakeBone::GetRotation(float out[4]) {
  owner_->calls.push_back({Call::kGetRotation, index_, alloc_tracker::Tick()});
  float record[7];
  owner_->pose(index_, owner_->currentFrame_, record);
  std::memcpy(out, record + 3, 4 * sizeof(float));
}

FakeSkeleton::FakeSkeleton(const TreeShape& shape, PoseFunction poseFunction)
    : pose(std::move(poseFunction)) {
  // Depth first with an explicit stack: chains of any depth.
  struct Pending {
    const TreeShape* shape;
    int parent;
  };
  std::vector<Pending> pending = {{&shape, -1}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    const int index = AddBone(next.shape->name, next.parent);
    SetBlockSizes(index, next.shape->blocks);
    // Children are pushed in reverse, so the first child is popped first and indices follow
    // pre-order. For R(A(C), B) that gives R=0, A=1, C=2, B=3.
    for (auto child = next.shape->children.rbegin();
         child != next.shape->children.rend(); ++child) {
      pending.push_back({&*child, index});
    }
  }
  Build();
}

int FakeSkeleton::AddBone(const std::string& name, int parent, bool nullName) {
  const int index = size();
  // A bone is the root exactly when it is bone 0 with parent -1. Any other bone needs an earlier
  // parent. A second root, or a parent that is not yet added, throws.
  if ((parent < 0) != (index == 0) || parent >= index) {
    throw std::invalid_argument(
        "the root comes first, parents before children");
  }
  bones_.push_back(std::make_unique<FakeBone>(this, index, name, nullName));
  // Only indices are stored here. The `Ring` layout that the module sees waits for `Build`.
  if (parent >= 0) bones_[parent]->children_.push_back(index);
  return index;
}

void FakeSkeleton::SetBlockSizes(int bone, std::vector<int> sizes) {
  bones_.at(bone)->blockSizes_ = std::move(sizes);
}

void FakeSkeleton::Build() {
  for (auto& bone : bones_) {
    std::vector<Bone*> children;
    for (int child : bone->children_) children.push_back(bones_[child].get());
    // `Ring::Assign` splits the children over `blockSizes_`. The header says it throws when a
    // split does not fit the children.
    bone->ring_.Assign(children, bone->blockSizes_);
    bone->children = bone->ring_.list();
  }
  // The root is bone 0, or null while the skeleton is empty.
  root = bones_.empty() ? nullptr : bones_[0].get();
}

void FakeSkeleton::SetFrame(int frame) {
  calls.push_back({Call::kSetFrame, frame, alloc_tracker::Tick()});
  currentFrame_ = frame;
}

std::vector<int> FakeSkeleton::PosedFrames() const {
  std::vector<int> frames;
  for (const Call& call : calls) {
    if (call.kind == Call::kSetFrame) frames.push_back(call.subject);
  }
  return frames;
}

kin_bytes::Record FakeSkeleton::RecordAt(int bone, int frame) const {
  float values[7];
  pose(bone, frame, values);
  kin_bytes::Record record;
  // Copies the seven floats' 28 bytes unchanged, so NaN payloads and negative zero survive into
  // the expected record.
  std::memcpy(record.bits, values, sizeof values);
  return record;
}

std::vector<kin_bytes::Record> FakeSkeleton::RecordsAt(int frame) const {
  std::vector<kin_bytes::Record> records;
  // Records follow `PreOrder`, so record k belongs to listed bone k, found by its skeleton index.
  for (const ListedBone& listed : PreOrder())
    records.push_back(RecordAt(listed.bone, frame));
  return records;
}

std::vector<ListedBone> FakeSkeleton::PreOrder() const {
  std::vector<ListedBone> listing;
  if (bones_.empty()) return listing;
  struct Pending {
    int bone;
    int parent;  // position in `listing`
  };
  std::vector<Pending> pending = {{0, -1}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    const FakeBone& bone = *bones_[next.bone];
    listing.push_back(
        {next.bone, bone.nullName_ ? std::string() : bone.name_, next.parent});
    // The bone just listed. Its children take this position as their parent.
    const int position = static_cast<int>(listing.size()) - 1;
    // Pushed in reverse, so the children are popped in list order.
    for (auto child = bone.children_.rbegin(); child != bone.children_.rend();
         ++child) {
      pending.push_back({*child, position});
    }
  }
  return listing;
}

kin_bytes::BoneNode FakeSkeleton::BoneTree() const { return BoneTreeFrom(0); }

kin_bytes::BoneNode FakeSkeleton::BoneTreeFrom(int bone) const {
  const FakeBone& from = *bones_.at(bone);
  kin_bytes::BoneNode node{from.nullName_ ? std::string() : from.name_, {}};
  // Recurses one level for each level of tree depth. Children come in `children_` order.
  for (int child : from.children_) node.children.push_back(BoneTreeFrom(child));
  return node;
}

void BuildTreeRACB(FakeSkeleton& skeleton) {
  skeleton.AddBone("R");
  const int a = skeleton.AddBone("A", 0);
  skeleton.AddBone("B", 0);
  skeleton.AddBone("C", a);
  // Splits R's two children, A and B, into two blocks of one.
  skeleton.SetBlockSizes(0, {1, 1});
  skeleton.Build();
}

FakeAnimation::FakeAnimation(const std::string& name, int32_t start,
                             int32_t end)
    : name_(name) {
  info.startFrame = start;
  info.endFrame = end;
  info.infoValueA = 0x11223344;
  // Points into `name_`, so it stays valid only while this object lives.
  info.name = name_.c_str();
  info.infoValueB = 0xA5A5F00D;
  info.events = {nullptr};
}

FakeAnimation::~FakeAnimation() {
  // Events the module never took (a test that failed early, or an export
  // that could not open its file) are still the host's to release.
  for (size_t i = 0; i < events_.size(); ++i) {
    // A release count above zero means the module freed that part. `Forget` then stops tracking
    // both addresses before any `delete`.
    const bool nameTaken = alloc_tracker::Releases(names_[i]) > 0;
    const bool eventTaken = alloc_tracker::Releases(events_[i]) > 0;
    alloc_tracker::Forget(names_[i]);
    alloc_tracker::Forget(events_[i]);
    // `delete[]` matches the `new char[]` in `AddEvent`.
    if (!nameTaken) delete[] names_[i];
    if (!eventTaken) delete events_[i];
  }
}

AnimEvent* FakeAnimation::AddEvent(int32_t frame, uint32_t value,
                                   const char* name) {
  auto* event = new AnimEvent;
  event->frame = frame;
  event->value = value;
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  event->name = new char[length + 1];
  // A null name gives length 0 and so a lone terminator: the empty text.
  if (length > 0) std::memcpy(event->name, name, length);
  event->name[length] = '\0';
  alloc_tracker::Watch(event);
  alloc_tracker::Watch(event->name);
  events_.push_back(event);
  names_.push_back(event->name);
  return event;
}

void FakeAnimation::BuildEvents(std::vector<int> blockSizes) {
  // The ring holds the same pointers as `events_`, and `info.events` becomes its list head.
  ring_.Assign(events_, std::move(blockSizes));
  info.events = ring_.list();
}

bool FakeAnimation::AllReleasedOnce() const {
  for (size_t i = 0; i < events_.size(); ++i) {
    if (alloc_tracker::Releases(events_[i]) != 1 ||
        alloc_tracker::Releases(names_[i]) != 1) {
      return false;
    }
  }
  return true;
}

bool FakeAnimation::NoneReleased() const {
  for (size_t i = 0; i < events_.size(); ++i) {
    if (alloc_tracker::Releases(events_[i]) != 0 ||
        alloc_tracker::Releases(names_[i]) != 0) {
      return false;
    }
  }
  return true;
}

uint64_t FakeAnimation::LastReleaseTick() const {
  uint64_t last = 0;
  for (size_t i = 0; i < events_.size(); ++i) {
    // Takes the latest release tick over both parts of every event. It stays 0 if none were
    // released.
    last = std::max({last, alloc_tracker::LastReleaseTick(events_[i]),
                     alloc_tracker::LastReleaseTick(names_[i])});
  }
  return last;
}

}  // namespace fake
