// The model the reader builds from files written byte by byte, and reading
// the same bytes from a file and from memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "tests/reader/sample_files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kin_bytes;
using kin::reader::Animation;

// Parses the bytes in memory. On failure it records a test failure carrying the reader's message
// and returns a default Animation, so the checks that follow fail instead of reading an empty
// result.
Animation Read(const std::string& bytes) {
  auto read = kin::reader::ReadBytes(bytes.data(), bytes.size());
  EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message);
  return read.ok() ? read.value() : Animation{};
}

// Copies the float's four bytes into an integer so comparisons see the exact bit pattern;
// comparing the floats themselves would treat some patterns as unequal even when their bits match.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

TEST(ReadBytes, BuildsTheWholeModel) {
  const Animation anim = Read(kin_test::TreeFile());
  EXPECT_EQ(anim.name, "tree");
  EXPECT_EQ(anim.frameCount, 3);
  EXPECT_EQ(anim.valueA, 1u);
  EXPECT_EQ(anim.valueB, 2u);
  ASSERT_EQ(anim.events.size(), 3u);
  EXPECT_EQ(anim.events[1].offset, 2);
  EXPECT_EQ(anim.events[1].value, 2u);
  EXPECT_EQ(anim.events[1].name, "bbbbb");
  EXPECT_EQ(anim.events[2].name, "");
  const std::vector<std::string> names = {"hips", "spine", "neck", "head",
                                          "leg"};
  // Hips is the root (-1), spine, neck and head form a chain below it, and leg hangs directly off
  // hips (parent 0).
  const std::vector<int32_t> parents = {-1, 0, 1, 2, 0};
  ASSERT_EQ(anim.bones.size(), names.size());
  for (size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(anim.bones[k].name, names[k]);
    EXPECT_EQ(anim.bones[k].parent, parents[k]) << names[k];
  }
  ASSERT_EQ(anim.frames.size(), 3u);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(anim.frames[n].offset, n);
    ASSERT_EQ(anim.frames[n].records.size(), 5u);
    for (int k = 0; k < 5; ++k) {
      for (int i = 0; i < 7; ++i) {
        // The tree file fills each record as frame*5 + bone + component. For example, frame 2,
        // bone 3, component 4 gives 10 + 3 + 4 = 17.
        EXPECT_EQ(anim.frames[n].records[k][i],
                  static_cast<float>(n * 5 + k + i));
      }
    }
  }
}

TEST(ReadBytes, KeepsRawBitsAndEndsNamesAtTheFirstZero) {
  Record odd{};
  const uint32_t patterns[7] = {0x7fc00001, 0xff800000, 0x80000000, 0x00000001,
                                0x7f800000, 0xffffffff, 0x3f800000};
  std::memcpy(odd.bits, patterns, sizeof patterns);
  // U32(8) gives an eight-byte name field holding "ab" and six zero bytes, so the name must stop
  // at the first zero. The values 0xFFFFFFFF and 0x80000000 must come back unchanged as unsigned
  // numbers.
  const std::string file = File(
      {VersionedChunk("INFO", U32(8) + std::string("ab\0\0\0\0\0\0", 8) +
                                  I32(1) + U32(0xFFFFFFFF) + U32(0x80000000)),
       Events({}), Skeleton({"abcd", {}}), Frame(0, {odd})});
  kin::reader::MemorySource source(file.data(), file.size());
  // Validation runs on a MemorySource over the same bytes, so these unusual values must still be
  // judged valid before the model is read.
  const kin::reader::Report report = kin::reader::Validate(source);
  EXPECT_TRUE(report.valid());
  const Animation anim = Read(file);
  EXPECT_EQ(anim.name, "ab");
  EXPECT_EQ(anim.valueA, 0xFFFFFFFFu);
  EXPECT_EQ(anim.valueB, 0x80000000u);
  ASSERT_EQ(anim.bones.size(), 1u);
  EXPECT_EQ(anim.bones[0].name, "abcd");
  ASSERT_EQ(anim.frames.size(), 1u);
  ASSERT_EQ(anim.frames[0].records.size(), 1u);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(Bits(anim.frames[0].records[0][i]), patterns[i]);
}

// A file far larger than the file source's read window, with strings and
// records straddling window edges, reads the same from disk as from memory.
TEST(ReadFile, MatchesTheMemoryReadOfALargeFile) {
  BoneNode root{"root", {}};
  // The 700 children plus the root make 701 bones. Bone 700 is therefore "bone-699", and its
  // parent is the root at index 0.
  for (int k = 0; k < 700; ++k)
    root.children.push_back({"bone-" + std::to_string(k), {}});
  // INFO declares 40 frames, which matches the 40 FRAM chunks added below. The name is 70001 bytes
  // long.
  std::vector<std::string> chunks = {Info(std::string(70001, 'n'), 40, 5, 6),
                                     Events({}), Skeleton(root)};
  for (int32_t n = 0; n < 40; ++n) {
    std::vector<Record> records;
    for (int k = 0; k < 701; ++k)
      records.push_back(kin_test::RecordFrom(n * 1000.0f + k));
    chunks.push_back(Frame(n, records));
  }
  const std::string bytes = File(chunks);
  // Guards that the file really spans more than three 64 KiB blocks, so reads cross block edges.
  ASSERT_GT(bytes.size(), 3u * 64 * 1024);
  test_files::TempDir dir;
  const std::string path = dir.Write("large.kin", bytes);

  auto fromFile = kin::reader::ReadFile(path);
  ASSERT_TRUE(fromFile.ok()) << fromFile.error().message;
  const Animation fromMemory = Read(bytes);
  const Animation& anim = fromFile.value();
  EXPECT_EQ(anim.name, fromMemory.name);
  EXPECT_EQ(anim.name.size(), 70001u);
  ASSERT_EQ(anim.bones.size(), 701u);
  EXPECT_EQ(anim.bones[700].name, "bone-699");
  EXPECT_EQ(anim.bones[700].parent, 0);
  ASSERT_EQ(anim.frames.size(), 40u);
  for (size_t n = 0; n < 40; ++n) {
    ASSERT_EQ(anim.frames[n].records, fromMemory.frames[n].records)
        << "frame " << n;
  }
  EXPECT_EQ(anim.frames[39].records[700][6], 39 * 1000.0f + 700 + 6);

  auto summary = kin::reader::SummarizeFile(path);
  ASSERT_TRUE(summary.ok());
  EXPECT_EQ(summary.value().fileSize, bytes.size());
  EXPECT_EQ(summary.value().boneCount, 701);
  EXPECT_EQ(summary.value().frameChunkCount, 40);
  // The summary holds at most kSummaryNameBytes of the name. Because the full name is longer, the
  // summary's name is cut to exactly that length.
  EXPECT_EQ(summary.value().name.size(), kin::reader::kSummaryNameBytes);
  EXPECT_TRUE(summary.value().report.valid());
}

TEST(ReadFile, ReportsFilesThatCannotBeReadAsIoErrors) {
  test_files::TempDir dir;
  const std::string missing = dir.File("missing.kin");
  // Both a missing file and a directory must fail with kIo and name the path. Validating and
  // summarizing the same path must fail as well.
  for (const std::string& path : {missing, dir.path().string()}) {
    SCOPED_TRACE(path);
    auto read = kin::reader::ReadFile(path);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, kin::ErrorKind::kIo);
    EXPECT_NE(read.error().message.find(path), std::string::npos)
        << read.error().message;
    EXPECT_FALSE(kin::reader::ValidateFile(path).ok());
    EXPECT_FALSE(kin::reader::SummarizeFile(path).ok());
  }
}

}  // namespace

namespace {

// A file cut short after it was opened: the walk stops with an I/O error,
// never with a report of format problems or a model.
TEST(FileSource, AFileThatShrinksWhileReadIsAnIoError) {
  test_files::TempDir dir;
  const std::string path = dir.Write("shrinks.kin", kin_test::WalkFile());
  auto source = kin::reader::FileSource::Open(path);
  ASSERT_TRUE(source.ok());
  // The file is cut to 100 bytes only after Open, so the source was opened at the file's full size
  // and then runs out of bytes mid-walk.
  std::filesystem::resize_file(path, 100);

  auto read = kin::reader::ReadSource(*source.value(), path);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind, kin::ErrorKind::kIo);
  EXPECT_NE(read.error().message.find("ended early"), std::string::npos)
      << read.error().message;
  // Validate on the same cut source must put kReadFailed first, rather than listing format
  // problems in the shortened bytes.
  const kin::reader::Report report = kin::reader::Validate(*source.value());
  ASSERT_FALSE(report.valid());
  EXPECT_EQ(report.firstError()->code, kin::reader::IssueCode::kReadFailed);
}

}  // namespace
