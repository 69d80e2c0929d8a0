// Several ChunkStreams on one stream at once, nested or interleaved, and
// direct calls on the stream between theirs. The file must hold the bytes,
// and every call must report the positions, of one writer making the same
// calls in the same order: through the window (with windows small enough
// that the put pointer and the window change hands mid-way) and through a
// plain string stream. Expected bytes are built by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ios>
#include <ostream>
#include <string>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/format.h"
#include "tests/support/kin_bytes.h"
#include "tests/support/output_sinks.h"
#include "tests/support/temp_dir.h"

namespace {

namespace kb = kin_bytes;
using kin::ChunkStream;

// What a scenario's calls returned, in order: chunk positions and `tellp`.
using Positions = std::vector<std::streamoff>;

struct Scenario {
  const char* name;
  std::function<void(std::ostream&, Positions&)> run;
  std::string bytes;
  Positions positions;
  bool good = true;  // the stream's state once every writer is gone
};

// SKEL { BONE { "hips", 0 }, -1 }: the size fields lie at 4 and 16.
std::string NestedChunks() {
  return kb::VersionedChunk(
      "SKEL",
      kb::VersionedChunk("BONE", kb::Text("hips") + kb::I32(0)) + kb::I32(-1));
}

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> scenarios;

  // The review's probe: B takes the put area while A holds it.
  scenarios.push_back({"A writes 1, B writes 2, A writes 3",
                       [](std::ostream& s, Positions&) {
                         ChunkStream a(s);
                         ChunkStream b(s);
                         a.WriteUint32(1);
                         b.WriteUint32(2);
                         a.WriteUint32(3);
                       },
                       kb::U32(1) + kb::U32(2) + kb::U32(3),
                       {}});
  scenarios.push_back({"B opened after A has written",
                       [](std::ostream& s, Positions&) {
                         ChunkStream a(s);
                         a.WriteUint32(1);
                         ChunkStream b(s);
                         b.WriteUint32(2);
                         a.WriteUint32(3);
                         b.WriteUint32(4);
                       },
                       kb::U32(1) + kb::U32(2) + kb::U32(3) + kb::U32(4),
                       {}});

  // Every call alternates between A and B; each closes the chunk the other
  // opened.
  scenarios.push_back(
      {"A/B alternate, each closing the other's chunk",
       [](std::ostream& s, Positions& at) {
         ChunkStream a(s);
         ChunkStream b(s);
         const int32_t skel = a.OpenChunk(kin::kSkeletonTag);
         const int32_t bone = b.OpenChunk(kin::kBoneTag);
         a.WritePaddedString("hips");
         b.WriteInt32(0);
         a.EndChunk(bone);
         b.WriteInt32(-1);
         a.WriteTag(kin::kFrameTag);  // still inside SKEL
         b.EndChunk(skel);
         at = {skel, bone};
       },
       kb::VersionedChunk(
           "SKEL", kb::VersionedChunk("BONE", kb::Text("hips") + kb::I32(0)) +
                       kb::I32(-1) + "FRAM"),
       {4, 16}});

  // Three writers taking turns for many words: with a small window, the put
  // pointer changes hands while the window is handed to the file.
  scenarios.push_back({"three writers take turns for 100 words",
                       [](std::ostream& s, Positions&) {
                         ChunkStream a(s), b(s), c(s);
                         ChunkStream* writers[] = {&a, &b, &c};
                         for (uint32_t i = 0; i < 100; ++i) {
                           writers[i % 3]->WriteUint32(0x01010101u * i);
                         }
                       },
                       [] {
                         std::string bytes;
                         for (uint32_t i = 0; i < 100; ++i) {
                           bytes += kb::U32(0x01010101u * i);
                         }
                         return bytes;
                       }(),
                       {}});

  // A nested writer opens, fills and closes a chunk inside the outer's,
  // as a writer called from another writer would.
  scenarios.push_back({"inner writer's chunk nested in the outer's",
                       [](std::ostream& s, Positions& at) {
                         ChunkStream outer(s);
                         const int32_t skel =
                             outer.OpenChunk(kin::kSkeletonTag);
                         {
                           ChunkStream inner(s);
                           const int32_t bone = inner.OpenChunk(kin::kBoneTag);
                           inner.WritePaddedString("hips");
                           inner.WriteInt32(0);
                           inner.EndChunk(bone);
                           at.push_back(bone);
                         }
                         outer.WriteInt32(-1);
                         outer.EndChunk(skel);
                         at.insert(at.begin(), skel);
                       },
                       NestedChunks(),
                       {4, 16}});

  // A chunk opened through one writer, whose body and end come through a
  // second one, while the first stays open; the free functions, one
  // short-lived writer per call, in between.
  scenarios.push_back({"opened through one, closed through another",
                       [](std::ostream& s, Positions& at) {
                         ChunkStream opener(s);
                         const int32_t skel =
                             opener.OpenChunk(kin::kSkeletonTag);
                         ChunkStream closer(s);
                         kin::WriteTag(s, kin::kBoneTag);
                         const int32_t bone = kin::BeginChunk(s);
                         closer.WriteInt32(kin::ChunkVersion);
                         kin::WritePaddedString(s, "hips");
                         opener.WriteInt32(0);
                         closer.EndChunk(bone);
                         kin::WriteInt32(s, -1);
                         closer.EndChunk(skel);
                         at = {skel, bone};
                       },
                       NestedChunks(),
                       {4, 16}});

  // Direct writes (block and single character), position queries, seeks
  // and a flush on the stream between the calls of a writer that holds the
  // put pointer.
  scenarios.push_back(
      {"direct write, put, tellp, seekp and flush between a writer's calls",
       [](std::ostream& s, Positions& at) {
         ChunkStream a(s);
         const int32_t skel = a.OpenChunk(kin::kSkeletonTag);
         at.push_back(s.tellp());  // 12
         s.write("abcd", 4);
         at.push_back(a.BeginChunk());  // 16
         s.put('x').put('y').put('z').put('w');
         a.WriteUint32(0x01020304);
         s.seekp(16);
         a.WriteUint32(0xAABBCCDD);  // over the placeholder
         at.push_back(s.tellp());    // 20
         s.seekp(0, std::ios::end);
         a.WriteUint32(9);
         s.flush();
         a.WriteUint32(10);
         at.push_back(s.tellp());  // 36
         a.EndChunk(skel);
         s.write("end!", 4);
       },
       std::string("SKEL") + kb::U32(28) + kb::U32(kin::ChunkVersion) + "abcd" +
           kb::U32(0xAABBCCDD) + "xyzw" + kb::U32(0x01020304) + kb::U32(9) +
           kb::U32(10) + "end!",
       {12, 16, 20, 36}});

  // A failure made through one writer stops the other: once B fails the
  // stream, A writes nothing more.
  scenarios.push_back({"a failure through B stops A",
                       [](std::ostream& s, Positions&) {
                         ChunkStream a(s);
                         ChunkStream b(s);
                         a.WriteUint32(1);
                         b.EndChunk(1000);  // ends before it begins: fails
                         a.WriteUint32(2);
                       },
                       kb::U32(1),
                       {},
                       false});
  return scenarios;
}

TEST(SharedStream, BytesAndPositionsAreThoseOfOneWriter) {
  for (const test_sinks::SinkKind& kind : test_sinks::AllSinkKinds()) {
    for (const Scenario& scenario : Scenarios()) {
      SCOPED_TRACE(std::string(scenario.name) + " on " + kind.name);
      test_files::TempDir dir;
      test_sinks::Sink sink(kind, dir);
      ASSERT_TRUE(sink.stream().good());
      Positions positions;
      scenario.run(sink.stream(), positions);
      EXPECT_EQ(sink.stream().good(), scenario.good);
      EXPECT_EQ(positions, scenario.positions);
      EXPECT_EQ(sink.Bytes(), scenario.bytes);
    }
  }
}

}  // namespace
