// Files written by the real export module read back, through the reader,
// to exactly the scene the fake host described.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/kinexport.h"
#include "reader/reader.h"
#include "tests/support/fake_scene.h"
#include "tests/support/temp_dir.h"

namespace {

using fake::FakeSkeleton;
using fake::TreeShape;
using kin::reader::Animation;

// An event as the host hands it over.
struct EventInput {
  // The absolute host frame. The file holds it as an offset from the start frame, and the tests
  // expect events outside start..end to be dropped.
  int32_t frame;
  uint32_t value;
  std::string name;
};

// Lets floats be compared by their bits, so NaN payloads and negative zero must match exactly,
// which `==` on floats would not check.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

class RoundTrip : public ::testing::Test {
 protected:
  // Exports `skeleton` over `start`..`end`, checks the file is valid with no
  // warnings unless `warningsAllowed`, and reads it back.
  Animation ExportAndRead(FakeSkeleton& skeleton, const std::string& name,
                          int32_t start, int32_t end,
                          const std::vector<EventInput>& events,
                          bool warningsAllowed = false) {
    // Every call writes the same `out.kin` in the fixture's temporary directory, so each export
    // replaces the last one.
    const std::string path = dir_.File("out.kin");
    fake::FakeAnimation animation(name, start, end);
    // Overwrites the `FakeAnimation` defaults (0x11223344, 0xA5A5F00D) with other words, so the
    // tests can see that these exact values come back.
    animation.info.infoValueA = 0xA1B2C3D4;
    animation.info.infoValueB = 0x01020304;
    for (const EventInput& event : events)
      animation.AddEvent(event.frame, event.value, event.name.c_str());
    // Must run after the last `AddEvent`. Until then `info.events` holds only a null list.
    animation.BuildEvents();
    EXPECT_EQ(ExportAnim(&skeleton, &animation.info, path.c_str()), 0);
    auto report = kin::reader::ValidateFile(path);
    EXPECT_TRUE(report.ok());
    if (report.ok()) {
      EXPECT_TRUE(report.value().valid());
      if (!warningsAllowed) {
        EXPECT_EQ(report.value().warningCount(), 0);
      }
      // Without `warningsAllowed`, every issue fails the test. With it, only issues of error
      // severity fail it.
      for (const auto& issue : report.value().issues()) {
        if (!warningsAllowed ||
            issue.severity == kin::reader::Severity::kError) {
          ADD_FAILURE() << FormatIssue(issue);
        }
      }
    }
    auto read = kin::reader::ReadFile(path);
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message);
    // A failed read returns an empty `Animation`, so the caller's size checks fail instead of
    // touching the error result.
    return read.ok() ? read.value() : Animation{};
  }

  // Every record of every frame is the pose the skeleton gives at that frame.
  static void ExpectPoses(const FakeSkeleton& skeleton, const Animation& anim,
                          int32_t start) {
    // Frames must come back in order, with offsets 0, 1, 2 and so on. Frame n is checked against
    // the skeleton's pose at `start + n`.
    for (size_t n = 0; n < anim.frames.size(); ++n) {
      ASSERT_EQ(anim.frames[n].offset, static_cast<int32_t>(n));
      const std::vector<kin_bytes::Record> expected =
          skeleton.RecordsAt(start + static_cast<int>(n));
      ASSERT_EQ(anim.frames[n].records.size(), expected.size());
      for (size_t k = 0; k < expected.size(); ++k) {
        // Seven values per record: position x, y, z, then rotation x, y, z, w.
        for (int i = 0; i < 7; ++i) {
          ASSERT_EQ(Bits(anim.frames[n].records[k][i]), expected[k].bits[i])
              << "frame " << n << " bone " << k << " value " << i;
        }
      }
    }
  }

  test_files::TempDir dir_;
};

TEST_F(RoundTrip, TreeEventsAndFramesComeBackInOrder) {
  // R(A(C), B): pre-order R, A, C, B; R's children sit in two blocks.
  TreeShape tree{"R", {{"A", {{"C", {}, {}}}, {}}, {"B", {}, {}}}, {1, 1}};
  FakeSkeleton skeleton(tree, fake::DistinctPose);
  const Animation anim = ExportAndRead(skeleton, "walk cycle", 3, 6,
                                       {{2, 1, "before"},
                                        {3, 10, "first"},
                                        {6, 11, "last"},
                                        {7, 2, "after"},
                                        {4, 12, "same"},
                                        {4, 13, "same"}});
  EXPECT_EQ(anim.name, "walk cycle");
  // End minus start plus one: 6 - 3 + 1 = 4.
  EXPECT_EQ(anim.frameCount, 4);
  EXPECT_EQ(anim.valueA, 0xA1B2C3D4u);
  EXPECT_EQ(anim.valueB, 0x01020304u);
  ASSERT_EQ(anim.events.size(), 4u);
  // Events at frames 2 and 7 fall outside 3..6 and are dropped. The rest keep their input order,
  // and each offset is frame minus 3: 3→0, 6→3, and both events at 4 give 1. The two events with
  // the same frame and name are both kept.
  const int32_t offsets[] = {0, 3, 1, 1};
  const uint32_t values[] = {10, 11, 12, 13};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(anim.events[i].offset, offsets[i]);
    EXPECT_EQ(anim.events[i].value, values[i]);
  }
  EXPECT_EQ(anim.events[0].name, "first");
  ASSERT_EQ(anim.bones.size(), 4u);
  const std::vector<fake::ListedBone> listed = skeleton.PreOrder();
  ASSERT_EQ(listed.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(anim.bones[k].name, listed[k].name);
    EXPECT_EQ(anim.bones[k].parent, listed[k].parent);
  }
  // Pre-order R, A, C, B puts C at position 2 with parent A (1), and B at position 3 with parent R
  // (0).
  EXPECT_EQ(anim.bones[2].name, "C");
  EXPECT_EQ(anim.bones[2].parent, 1);
  EXPECT_EQ(anim.bones[3].parent, 0);
  ASSERT_EQ(anim.frames.size(), 4u);
  ExpectPoses(skeleton, anim, 3);
}

TEST_F(RoundTrip, EmptyAndNegativeRangesHaveNoFrames) {
  for (const auto& range : {std::pair<int32_t, int32_t>{5, 4}, {10, -20}}) {
    FakeSkeleton skeleton(TreeShape{"only", {}, {}}, fake::DistinctPose);
    const Animation anim =
        ExportAndRead(skeleton, "", range.first, range.second, {{5, 1, "x"}});
    // For {5, 4} the count is 4 - 5 + 1 = 0. For {10, -20} it is -29. Either way no frames are
    // written, and the event at frame 5 is dropped as well.
    EXPECT_EQ(anim.frameCount, range.second - range.first + 1);
    EXPECT_TRUE(anim.frames.empty());
    EXPECT_TRUE(anim.events.empty());
    EXPECT_EQ(anim.name, "");
  }
}

TEST_F(RoundTrip, SingleFrameAtExtremeFrameNumbers) {
  FakeSkeleton skeleton(TreeShape{"b", {}, {}}, fake::DistinctPose);
  // With start equal to end at the lowest `int32_t`, the count comes out as 1 and the event offset
  // as 0, with no overflow along the way.
  const Animation anim = ExportAndRead(skeleton, "one", INT32_MIN, INT32_MIN,
                                       {{INT32_MIN, 9, "e"}});
  EXPECT_EQ(anim.frameCount, 1);
  ASSERT_EQ(anim.frames.size(), 1u);
  ASSERT_EQ(anim.events.size(), 1u);
  EXPECT_EQ(anim.events[0].offset, 0);
  ExpectPoses(skeleton, anim, INT32_MIN);
}

TEST_F(RoundTrip, NamesOfEveryLengthAndByteComeBackUnchanged) {
  // Lengths 0, 3, 4, 5 and 257, plus bytes that are not plain ASCII and a control byte. The names
  // must come back byte for byte.
  const std::vector<std::string> names = {"",
                                          "abc",
                                          "abcd",
                                          "abcde",
                                          "\xff\xfe bytes \x01",
                                          "r\xc3\xa9sum\xc3\xa9",
                                          std::string(257, 'q')};
  // The empty-named root takes six flat children, so pre-order is exactly `names`, and bone i
  // should carry `names[i]`.
  TreeShape tree{names[0], {}, {}};
  for (size_t i = 1; i < names.size(); ++i)
    tree.children.push_back({names[i], {}, {}});
  std::vector<EventInput> events;
  for (size_t i = 0; i < names.size(); ++i)
    events.push_back({0, static_cast<uint32_t>(i), names[i]});
  FakeSkeleton skeleton(tree, fake::DistinctPose);
  const Animation anim = ExportAndRead(skeleton, "\x80name", 0, 0, events);
  EXPECT_EQ(anim.name, "\x80name");
  ASSERT_EQ(anim.bones.size(), names.size());
  ASSERT_EQ(anim.events.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(anim.bones[i].name, names[i]);
    EXPECT_EQ(anim.events[i].name, names[i]);
  }
}

TEST_F(RoundTrip, RealsKeepEveryBitPattern) {
  // IEEE-754 special patterns: quiet and signalling NaNs with payloads, both infinities, negative
  // zero, subnormals and the largest finite float.
  const uint32_t patterns[] = {0x7fc00000, 0x7fa00001, 0xffc12345,
                               0x7f800000, 0xff800000, 0x80000000,
                               0x00000001, 0x807fffff, 0x7f7fffff};
  FakeSkeleton skeleton(TreeShape{"root", {{"child", {}, {}}}, {}},
                        [&](int bone, int frame, float out[7]) {
                          for (int i = 0; i < 7; ++i) {
                            const uint32_t bits =
                                patterns[(frame * 14 + bone * 7 + i) % 9];
                            std::memcpy(&out[i], &bits, 4);
                          }
                        });
  const Animation anim =
      ExportAndRead(skeleton, "bits", 0, 2, {}, /*warningsAllowed=*/true);
  ASSERT_EQ(anim.frames.size(), 3u);
  ExpectPoses(skeleton, anim, 0);
}

TEST_F(RoundTrip, DeepChainReadsWithoutRecursion) {
  // Deep enough that a reader recursing per bone would use a large stack;
  // the module's own writers recurse, so stay within what they handle.
  TreeShape root{"b0", {}, {}};
  // `at` always points at the newest bone. Each push grows only that bone's own children vector,
  // and `at` then moves onto the new child.
  TreeShape* at = &root;
  for (int k = 1; k < 2000; ++k) {
    at->children.push_back({"b" + std::to_string(k), {}, {}});
    at = &at->children.back();
  }
  FakeSkeleton skeleton(root, fake::DistinctPose);
  const Animation anim = ExportAndRead(skeleton, "chain", 0, 1, {});
  ASSERT_EQ(anim.bones.size(), 2000u);
  for (size_t k = 1; k < anim.bones.size(); ++k) {
    // In a chain, pre-order keeps the build order, so bone k's parent is bone k - 1.
    ASSERT_EQ(anim.bones[k].parent, static_cast<int32_t>(k - 1));
  }
  EXPECT_EQ(anim.bones[1999].name, "b1999");
  // `RecordsAt` lists the 2000 bones through `PreOrder`'s explicit stack.
  ExpectPoses(skeleton, anim, 0);
}

}  // namespace
