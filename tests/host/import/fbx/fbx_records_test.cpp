// The tests' FBX toolkit (tests/support/fbx_records.h) pinned to exact
// bytes: a tiny tree in binary with 32- and 64-bit offsets and in each
// ASCII layout, written out here by hand; deflated arrays and zeros read
// back with zlib; and the footer's size.
#include "tests/support/fbx_records.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace kin::test::fbx_records {
namespace {

// A: 1, "x" { B: *1 { a: 2 } }
std::vector<Record> Tiny() {
  return {N("A", {Int{1}, Text{"x"}}, {N("B", {Longs{{2}}})})};
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

const std::string kMagic("Kaydara FBX Binary  \0\x1a\0", 23);

TEST(FbxRecords, BinaryWithNarrowOffsets) {
  const std::string expected =
      kMagic + Bytes({0xe8, 0x1c, 0, 0}) +
      // A at 27: ends at 100, 2 values of 11 bytes, name of 1.
      Bytes({100, 0, 0, 0, 2, 0, 0, 0, 11, 0, 0, 0, 1}) + "A" +
      Bytes({'I', 1, 0, 0, 0, 'S', 1, 0, 0, 0, 'x'}) +
      // B at 52: ends at 87, 1 value of 21 bytes.
      Bytes({87, 0, 0, 0, 1, 0, 0, 0, 21, 0, 0, 0, 1}) + "B" +
      Bytes({'l', 1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}) +
      std::string(13, '\0') +  // A's children end
      std::string(13, '\0');   // the top level ends
  EXPECT_EQ(expected, BinaryFile(Tiny(), 7400));
}

TEST(FbxRecords, BinaryWithWideOffsets) {
  const auto wide = [](int end, int count, int length) {
    return Bytes({end, 0, 0, 0,      0, 0, 0, 0, count, 0, 0, 0, 0,
                  0,   0, 0, length, 0, 0, 0, 0, 0,     0, 0, 1});
  };
  const std::string expected =
      kMagic + Bytes({0x4c, 0x1d, 0, 0}) + wide(136, 2, 11) + "A" +
      Bytes({'I', 1, 0, 0, 0, 'S', 1, 0, 0, 0, 'x'}) + wide(111, 1, 21) + "B" +
      Bytes({'l', 1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}) +
      std::string(25, '\0') + std::string(25, '\0');
  EXPECT_EQ(expected, BinaryFile(Tiny(), 7500));
}

TEST(FbxRecords, AsciiLayouts) {
  std::vector<Record> top = Tiny();
  top.push_back(N("E"));
  top.push_back(N("O", {ObjectName{"Model", "hips"}, Word{'T'}}));
  top.back().body = true;
  top.push_back(N("F", {Reals{{0.1, -2}, 'f'}}));
  AttrData data;
  data.v = {{true, 0, 0xFFFFFFFFu}, {false, 1.0f, 0}, {false, -1.0f, 0}};
  top.push_back(N("W", {data}));
  top.push_back(N("P", {Packed{'d', 7, ""}}));
  EXPECT_EQ(
      "; FBX 7.4.0 project file\n"
      "A: 1, \"x\" {\n\tB: *1 {\n\t\ta: 2\n\t}\n}\n"
      "E:  {\n}\n"
      "O: \"Model::hips\", T {\n}\n"
      "F: *2 {\n\ta: 0.10000000000000001,-2\n}\n"
      "W: *3 {\n\ta: 4294967295,1065353216,-1082130432\n}\n"
      "P: *7 {\n\ta: 0\n}\n",
      AsciiFile(top, 7400));
  EXPECT_EQ(
      "A: 1, \"x\" {\n\tB: *1 {\n\t\ta: 2\n\t}\n}\n"
      "E: \n"
      "O: \"Model::hips\", T {\n}\n",
      AsciiRecords({top[0], top[1], top[2]}, AsciiStyle::AsGiven()));
  top[1].body = true;
  EXPECT_EQ(
      "A: 1, \"x\" {\n\tB: *1 {\na: 2\n}\n}\n"
      "E: {\n}\n"
      "F: *2 {\na: 0.1,-2\n}\n",
      AsciiRecords({top[0], top[1], top[3]}, AsciiStyle::Compact()));
}

// The data of the array at the end of `value`'s bytes, inflated.
std::string Inflated(const std::string& bytes, size_t rawSize) {
  EXPECT_EQ(1, static_cast<unsigned char>(bytes[5]));  // encoding 1
  std::string raw(rawSize, '\1');
  uLongf size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                             reinterpret_cast<const Bytef*>(bytes.data() + 13),
                             static_cast<uLong>(bytes.size() - 13)));
  EXPECT_EQ(rawSize, size);
  return raw;
}

TEST(FbxRecords, DeflatedArraysInflateToTheirElements) {
  const std::string ints = BinaryValue(Longs{{1, -1}, 'i', true});
  EXPECT_EQ('i', ints[0]);
  EXPECT_EQ(Bytes({1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}), Inflated(ints, 8));
  const std::string zeros = BinaryValue(DeflatedZeros{'d', 3000});
  EXPECT_EQ(std::string("d") + Bytes({0xb8, 0x0b, 0, 0}), zeros.substr(0, 5));
  EXPECT_EQ(std::string(24000, '\0'), Inflated(zeros, 24000));
}

TEST(FbxRecords, FooterPadsToSixteenBytes) {
  std::string file = BinaryFile(Tiny(), 7400);  // 113 bytes
  AppendFooter(&file, 7400, std::string(16, 'i'), true);
  // The id to 129, 15 zeros to 144, then 4 + 4 + 120 + 16.
  EXPECT_EQ(288u, file.size());
  EXPECT_EQ(
      std::string(16, 'i') + std::string(19, '\0') + Bytes({0xe8, 0x1c, 0, 0}),
      file.substr(113, 39));
  std::string aligned(128, 'x');
  AppendFooter(&aligned, 7400, std::string(16, '\0'), false);
  EXPECT_EQ(128u + 16 + 0 + 144, aligned.size());
  std::string full(128, 'x');
  AppendFooter(&full, 7400, std::string(16, '\0'), true);
  EXPECT_EQ(128u + 16 + 16 + 144, full.size());
}

}  // namespace
}  // namespace kin::test::fbx_records
