// The format's size arithmetic against files built byte by byte by the
// independent builder, and against the worked example of the format.
#include "chunkfile/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/kin_bytes.h"

namespace {

// The lengths 0 to 5, 8 and 1001 cover every remainder modulo 4, and the builder's string less its
// 4 leading bytes must equal PaddedLength, so PaddedStringSize is always that plus 4.
TEST(FormatSizes, PaddedStringsRoundUpToWholeWords) {
  for (const std::string& text :
       std::vector<std::string>{"", "a", "ab", "abc", "abcd", "abcde",
                                "abcdefgh", std::string(1001, 'x')}) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(kin_bytes::Text(text).size(), kin::PaddedStringSize(text.size()));
    EXPECT_EQ(kin_bytes::Text(text).size() - 4, kin::PaddedLength(text.size()));
  }
  // Exact near the top of the range, where (length + 3) would wrap.
  EXPECT_EQ(UINT64_MAX - 3, kin::PaddedLength(UINT64_MAX - 3));
}

// FileSize takes the name length, event bytes, bone bytes, bone count and frame count, in the same
// order the last test passes them.
TEST(FormatSizes, WorkedExampleIs184Bytes) {
  // A 4-byte name over frames 0 to 1, no events, one childless bone with a
  // 4-byte name.
  EXPECT_EQ(184u, kin::FileSize(4, 0, kin::BoneChunkSize(4), 1, 2));
  EXPECT_EQ(36u, kin::FrameBodySize(1));
}

// One file to build: `bones` must equal the nodes under `root`, since each frame gets one record
// per bone; the third shape's hips, spine, head and leg make 4.
struct Shape {
  std::string name;
  std::vector<kin_bytes::Event> events;
  kin_bytes::BoneNode root;
  int bones;
  int frames;
};

TEST(FormatSizes, WholeFilesMatchTheBytesBuiltForThem) {
  const std::vector<Shape> shapes = {
      {"", {}, {"r", {}}, 1, 0},
      {"walk", {}, {"root", {}}, 1, 2},
      {"longer name",
       {{0, 1, "step"}, {3, 2, ""}, {5, 3, "a name of 13 "}},
       {"hips", {{"spine", {{"head", {}}}}, {"leg", {}}}},
       4,
       7},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::vector<std::string> chunks = {kin_bytes::Info(shape.name, 0, 0, 0),
                                       kin_bytes::Events(shape.events),
                                       kin_bytes::Skeleton(shape.root)};
    // Default records are enough here, because only the record count enters the sizes compared
    // below.
    const std::vector<kin_bytes::Record> records(shape.bones,
                                                 kin_bytes::Record{});
    for (int f = 0; f < shape.frames; ++f) {
      chunks.push_back(kin_bytes::Frame(f, records));
    }
    const std::string file = kin_bytes::File(chunks);

    // The event bytes add each entry's own size from its name length alone, so the second event's
    // empty name still adds an entry.
    uint64_t eventBytes = 0;
    for (const kin_bytes::Event& event : shape.events) {
      eventBytes += kin::EventEntrySize(event.name.size());
    }
    uint64_t boneBytes = 0;
    // The walk uses a stack, so each node is visited once; the order does not matter for a sum.
    std::vector<const kin_bytes::BoneNode*> pending = {&shape.root};
    while (!pending.empty()) {
      const kin_bytes::BoneNode* bone = pending.back();
      pending.pop_back();
      boneBytes += kin::BoneChunkSize(bone->name.size());
      for (const kin_bytes::BoneNode& child : bone->children) {
        pending.push_back(&child);
      }
    }
    EXPECT_EQ(file.size(), kin::FileSize(shape.name.size(), eventBytes,
                                         boneBytes, shape.bones, shape.frames));
    EXPECT_EQ(chunks[0].size(), kin::InfoChunkSize(shape.name.size()));
    EXPECT_EQ(chunks[1].size(), kin::EventChunkSize(eventBytes));
    EXPECT_EQ(chunks[2].size(), kin::SkeletonChunkSize(boneBytes));
    // A frame is built afresh here because the first shape has no frames, so `chunks` holds no
    // frame to measure.
    EXPECT_EQ(kin_bytes::Frame(0, records).size(),
              kin::FrameChunkSize(shape.bones));
  }
}

}  // namespace
