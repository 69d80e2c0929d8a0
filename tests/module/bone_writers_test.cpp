// `Bone::WriteBone` and `Bone::WriteBoneFrame`, which the host header
// declares for hosts: the same bytes and host calls whoever calls them, on a
// file through its window (windows of every size) and on a string stream, at
// the start of the stream or after other bytes, alone or while another
// ChunkStream on the same stream has a chunk open around them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/format.h"
#include "tests/support/fake_scene.h"
#include "tests/support/kin_bytes.h"
#include "tests/support/output_sinks.h"
#include "tests/support/temp_dir.h"

namespace {

namespace kb = kin_bytes;
using fake::Call;

constexpr int kFrame = 7;

// R(A(C), B) as `fake::BuildTreeRACB` builds it: bone indices 0 = R, 1 = A,
// 2 = B, 3 = C.
const kb::BoneNode kC = {"C", {}};
const kb::BoneNode kA = {"A", {kC}};
const kb::BoneNode kB = {"B", {}};
const kb::BoneNode kR = {"R", {kA, kB}};

struct Subject {
  const char* name;
  std::vector<int> path;  // child positions from the root down to the bone
  const kb::BoneNode* tree;
  std::vector<int> preOrder;  // indices of the bone and its descendants
};
const Subject kSubjects[] = {{"root R", {}, &kR, {0, 1, 3, 2}},
                             {"inner A", {0}, &kA, {1, 3}},
                             {"leaf B", {1}, &kB, {2}},
                             {"leaf C", {0, 0}, &kC, {3}}};

// The bone at `path` below the skeleton's root.
Bone& BoneAt(fake::FakeSkeleton& skeleton, const std::vector<int>& path) {
  Bone* bone = skeleton.root;
  for (int position : path) {
    PtrBlockCursor<Bone> children(bone->children);
    for (int i = 0; i < position; ++i) children.Next();
    bone = children.Next();
  }
  return *bone;
}

// Bytes written straight to the stream before the writer: none, an odd
// count (a bone record then starts off its alignment), a multiple of 4.
const std::string kPrefixes[] = {"", "abc", "abcdefgh"};

// Calls `write` on `stream`, alone or between two words of a chunk that
// another ChunkStream opened before and closes afterwards; returns the bytes
// that must result when `write` adds `written`.
std::string WriteInContext(std::ostream& stream, bool nested,
                           const std::function<void()>& write,
                           const std::string& written) {
  if (!nested) {
    write();
    return written;
  }
  kin::ChunkStream outer(stream);
  const int32_t chunk = outer.OpenChunk(kin::kSkeletonTag);
  outer.WriteUint32(0x11223344);
  write();
  outer.WriteUint32(0x55667788);
  outer.EndChunk(chunk);
  return kb::VersionedChunk(
      "SKEL", kb::U32(0x11223344) + written + kb::U32(0x55667788));
}

// For every sink kind, prefix, context and subject bone, on a fresh R(A(C),
// B) skeleton posed at `kFrame`: calls `writer` on the subject inside
// `WriteInContext` and checks the bytes against `expected(subject,
// skeleton)` and the host calls against `calls(subject)`.
void CheckEveryCase(
    const std::function<void(Bone&, std::ostream&)>& writer,
    const std::function<std::string(const Subject&, const fake::FakeSkeleton&)>&
        expected,
    const std::function<std::vector<Call>(const Subject&)>& calls) {
  for (const test_sinks::SinkKind& kind : test_sinks::AllSinkKinds()) {
    for (const std::string& prefix : kPrefixes) {
      for (bool nested : {false, true}) {
        for (const Subject& subject : kSubjects) {
          SCOPED_TRACE(std::string(subject.name) + " on " + kind.name +
                       " after " + std::to_string(prefix.size()) + " bytes" +
                       (nested ? ", inside another writer's chunk" : ""));
          test_files::TempDir dir;
          test_sinks::Sink sink(kind, dir);
          std::ostream& stream = sink.stream();
          ASSERT_TRUE(stream.good());
          fake::FakeSkeleton skeleton;
          fake::BuildTreeRACB(skeleton);
          skeleton.SetFrame(kFrame);
          skeleton.calls.clear();
          Bone& bone = BoneAt(skeleton, subject.path);

          stream.write(prefix.data(),
                       static_cast<std::streamsize>(prefix.size()));
          const std::string want =
              prefix + WriteInContext(
                           stream, nested, [&] { writer(bone, stream); },
                           expected(subject, skeleton));
          EXPECT_TRUE(stream.good());
          EXPECT_EQ(sink.Bytes(), want);
          EXPECT_EQ(skeleton.calls, calls(subject));
        }
      }
    }
  }
}

TEST(BoneWriters, WriteBoneWritesTheBonesChunkReadingOnlyNames) {
  CheckEveryCase(
      [](Bone& bone, std::ostream& stream) { bone.WriteBone(stream); },
      [](const Subject& subject, const fake::FakeSkeleton&) {
        return kb::BoneChunk(*subject.tree);
      },
      [](const Subject& subject) {
        std::vector<Call> calls;
        for (int bone : subject.preOrder) {
          calls.push_back({Call::kGetName, bone, 0});
        }
        return calls;
      });
}

TEST(BoneWriters, WriteBoneFrameWritesTheSubtreesRecordsWithoutPosing) {
  CheckEveryCase(
      [](Bone& bone, std::ostream& stream) { bone.WriteBoneFrame(stream); },
      [](const Subject& subject, const fake::FakeSkeleton& skeleton) {
        std::string records;
        for (int bone : subject.preOrder) {
          for (uint32_t bits : skeleton.RecordAt(bone, kFrame).bits) {
            records += kb::RealBits(bits);
          }
        }
        return records;
      },
      [](const Subject& subject) {
        std::vector<Call> calls;
        for (int bone : subject.preOrder) {
          calls.push_back({Call::kGetPosition, bone, 0});
          calls.push_back({Call::kGetRotation, bone, 0});
        }
        return calls;
      });
}

// What the root's writers give is exactly what the skeleton's writers nest:
// the BONE chunk inside SKEL and the records inside FRAM, on each kind of
// stream.
TEST(BoneWriters, RootWritersGiveWhatTheSkeletonWritersNest) {
  for (const test_sinks::SinkKind& kind : test_sinks::AllSinkKinds()) {
    SCOPED_TRACE(kind.name);
    fake::FakeSkeleton skeleton;
    fake::BuildTreeRACB(skeleton);
    const auto written = [&](const std::function<void(std::ostream&)>& write) {
      test_files::TempDir dir;
      test_sinks::Sink sink(kind, dir);
      write(sink.stream());
      EXPECT_TRUE(sink.stream().good());
      return sink.Bytes();
    };
    const std::string skel =
        written([&](std::ostream& s) { skeleton.WriteSkeleton(s); });
    const std::string bone =
        written([&](std::ostream& s) { skeleton.root->WriteBone(s); });
    EXPECT_EQ(skel, kb::VersionedChunk("SKEL", bone));
    EXPECT_EQ(bone, kb::BoneChunk(kR));

    const std::string fram =
        written([&](std::ostream& s) { skeleton.WriteFrame(s, kFrame, 5); });
    const std::string records =
        written([&](std::ostream& s) { skeleton.root->WriteBoneFrame(s); });
    EXPECT_EQ(fram, kb::VersionedChunk("FRAM", kb::I32(2) + records));
    std::vector<kb::Record> expected;
    for (int index : {0, 1, 3, 2}) {
      expected.push_back(skeleton.RecordAt(index, kFrame));
    }
    EXPECT_EQ(fram, kb::Frame(2, expected));
  }
}

}  // namespace
