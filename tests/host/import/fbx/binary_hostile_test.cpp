// Damaged and hostile binary FBX: every truncation of a valid file fails
// cleanly, and each way a record, property or array can lie about its
// size is refused with a message that says where and what.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/import/fbx/fbx_test_support.h"
#include "tests/support/fbx_records.h"

namespace kin::host::fbx {
namespace {

using test::ParseError;
using test::PatchLittle;
using test::fbx_records::BinaryFbxWriter;

constexpr size_t kFirst = 27;  // the first record's offset

std::string ValidFile(uint32_t version) {
  BinaryFbxWriter writer(version);
  writer.Begin("Header").I(static_cast<int32_t>(version)).S("x").End();
  writer.Begin("Objects");
  writer.Begin("Curve").L(7).S(
      std::string("c\0\x01"
                  "AnimCurve",
                  12));
  writer.Begin("KeyTime").Array<int64_t>('l', {0, 100, 200}, true).End();
  writer.Begin("KeyValueFloat").Array<double>('f', {1, 2, 3}, false).End();
  writer.End();
  writer.Begin("Empty").End();
  writer.End();
  writer.Begin("Tail").C('T').Y(1).F(2).D(3).R("r").End();
  return writer.Finish();
}

TEST(BinaryTruncation, EveryShorterPrefixFailsCleanly) {
  for (uint32_t version : {7400u, 7500u}) {
    const std::string bytes = ValidFile(version);
    ASSERT_TRUE(Document::Parse(bytes).ok());
    for (size_t length = 0; length < bytes.size(); ++length) {
      SCOPED_TRACE(std::to_string(version) + " cut to " +
                   std::to_string(length));
      auto parsed = Document::Parse(bytes.substr(0, length));
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error().kind, ErrorKind::kInvalidInput);
      if (length >= 18) {
        EXPECT_EQ(parsed.error().message.rfind("byte offset ", 0), 0u)
            << parsed.error().message;
      }
    }
  }
}

struct HostileCase {
  const char* name;
  std::function<std::string()> make;
  std::string expected;  // the whole message
};

// One record "A" at offset 27 with properties I(1), I(2) (10 bytes of
// properties, 13 + 1 + 10 = 24 bytes in all, ending at 51).
std::string RecordA() {
  BinaryFbxWriter writer(7400);
  writer.Begin("A").I(1).I(2).End();
  return writer.Finish();
}

// A 5.x header (version word 3000) whose FBXHeaderExtension (at 27, its
// FBXVersion at 27 + 13 + 18 = 58) states `version` as `type`.
std::string FlatHeader(char type, int32_t version) {
  BinaryFbxWriter writer(3000);
  writer.Begin("FBXHeaderExtension").Begin("FBXVersion");
  if (type == 'S') {
    writer.S(std::to_string(version));
  } else {
    writer.I(version);
  }
  writer.End().End();
  return writer.Finish();
}

std::string WithArray(char type, uint32_t count, uint32_t encoding,
                      const std::string& data) {
  BinaryFbxWriter writer(7400);
  writer.Begin("KeyTime").ArrayBytes(type, count, encoding, data).End();
  return writer.Finish();
}

std::string WithProperty(const std::string& property) {
  BinaryFbxWriter writer(7400);
  writer.Begin("A").I(1).RawProperty(property, 1).End();
  return writer.Finish();
}

// "P" holding one child "C" (at 41), and the file's end.
std::string ParentAndChild() {
  BinaryFbxWriter writer(7400);
  writer.Begin("P").I(5).Begin("C").I(1).End().End();
  return writer.Finish();
}

const std::vector<HostileCase>& HostileCases() {
  static const std::vector<HostileCase> cases = {
      {"EndOffsetBeforeHeader",
       [] {
         std::string bytes = RecordA();
         PatchLittle(bytes, kFirst, kFirst + 5, 4);
         return bytes;
       },
       "byte offset 27: a record's end offset 32 lies before the end of its "
       "header and 1-byte name"},
      {"EndOffsetPastTheParent",
       [] {
         std::string bytes = ParentAndChild();
         // P: 27 + 13 + 1 + 5 = 46; C: 46 + 13 + 1 + 5 = 65; P's null
         // record 65..78.
         PatchLittle(bytes, 46, 79, 4);
         return bytes;
       },
       "byte offset 46: a record's end offset 79 lies past the end of node "
       "'P' (which ends at byte offset 78)"},
      {"EndOffsetPastTheFile",
       [] {
         std::string bytes = RecordA();
         PatchLittle(bytes, kFirst, bytes.size() + 1, 4);
         return bytes;
       },
       "byte offset 27: a record's end offset 65 lies past the end of the "
       "file (64 bytes)"},
      {"PropertyListShorterThanItsProperties",
       [] {
         std::string bytes = RecordA();
         PatchLittle(bytes, kFirst + 8, 5, 4);
         return bytes;
       },
       "byte offset 27: node 'A': its property list of 5 bytes ends after 1 "
       "of its 2 properties"},
      {"PropertyListLongerThanItsProperties",
       [] {
         std::string bytes = ParentAndChild();
         PatchLittle(bytes, kFirst + 8, 8, 4);
         return bytes;
       },
       "byte offset 27: node 'P': its 1 properties end at byte offset 46, "
       "but its property list length says 49"},
      {"PropertyListPastTheEndOffset",
       [] {
         std::string bytes = RecordA();
         PatchLittle(bytes, kFirst + 8, 11, 4);
         return bytes;
       },
       "byte offset 27: node 'A': its property list of 11 bytes runs past "
       "its end offset 51"},
      {"MorePropertiesThanBytes",
       [] {
         std::string bytes = RecordA();
         PatchLittle(bytes, kFirst + 4, 1000, 4);
         return bytes;
       },
       "byte offset 27: node 'A': 1000 properties cannot fit in its property "
       "list of 10 bytes"},
      {"RawArrayCountOverflows",
       [] { return WithArray('d', 0xFFFFFFFF, 0, std::string(16, '\0')); },
       "byte offset 27: node 'KeyTime': array of 4294967295 float64 elements "
       "needs 34 GB, but its data is 16 bytes"},
      {"RawArraySizeDisagrees",
       [] { return WithArray('i', 3, 0, std::string(8, '\0')); },
       "byte offset 27: node 'KeyTime': array of 3 int32 elements needs 12 "
       "bytes, but its data is 8 bytes"},
      {"ZlibClaimsTooMuch",
       [] { return WithArray('d', 0xFFFFFFFF, 1, std::string(120, 'x')); },
       "byte offset 27: node 'KeyTime': array of 4294967295 float64 elements "
       "needs 34 GB, but its compressed data is 120 bytes"},
      {"UnknownArrayEncoding",
       [] { return WithArray('l', 1, 2, std::string(8, '\0')); },
       "byte offset 27: node 'KeyTime': array of 1 int64 elements has "
       "encoding 2 (0 raw and 1 zlib are known)"},
      {"ArrayDataPastTheList",
       [] {
         std::string bytes = WithArray('i', 1, 0, std::string(4, '\0'));
         PatchLittle(bytes, kFirst + 13 + 7 + 1 + 8, 400, 4);
         return bytes;
       },
       "byte offset 27: node 'KeyTime': the data of an array of 1 int32 "
       "elements (400 bytes at byte offset 60) runs past its property list "
       "(4 bytes left)"},
      {"UnknownPropertyType", [] { return WithProperty("Q\x01"); },
       "byte offset 27: node 'A': unknown property type 'Q' at byte offset "
       "46"},
      {"StringPastTheList",
       [] { return WithProperty(std::string("S\xFF\0\0\0ab", 7)); },
       "byte offset 27: node 'A': a string of 255 bytes at byte offset 47 "
       "runs past its property list (2 bytes left)"},
      {"ScalarPastTheList", [] { return WithProperty(std::string("D\0", 2)); },
       "byte offset 27: node 'A': a property of type 'D' needs 8 bytes at "
       "byte offset 47, but its property list has 1 byte left"},
      {"VersionTooOld",
       [] {
         std::string bytes = RecordA();
         PatchLittle(bytes, 23, 5100, 4);
         return bytes;
       },
       "byte offset 23: FBX version 5100 is not supported (kin reads "
       "versions 5000, 5800 and 6000 to 7700)"},
      {"VersionTooNew",
       [] {
         std::string bytes = RecordA();
         PatchLittle(bytes, 23, 8000, 4);
         return bytes;
       },
       "byte offset 23: FBX version 8000 is not supported (kin reads "
       "versions 5000, 5800 and 6000 to 7700)"},
      {"FiveHeaderWithoutItsVersion",
       [] {
         std::string bytes = RecordA();
         PatchLittle(bytes, 23, 3000, 4);
         return bytes;
       },
       "byte offset 23: the header's version word is 3000, as in FBX 5.x "
       "binary files, but the file has no FBXHeaderExtension/FBXVersion to "
       "say which 5.x version it is (kin reads 5000 and 5800)"},
      {"FiveHeaderWithAnotherVersion", [] { return FlatHeader('I', 5500); },
       "byte offset 58: the header's version word is 3000, as in FBX 5.x "
       "binary files, but its FBXHeaderExtension/FBXVersion says 5500: kin "
       "reads FBX 5.x files of versions 5000 and 5800"},
      {"FiveHeaderWithASixVersion", [] { return FlatHeader('I', 6100); },
       "byte offset 58: the header's version word is 3000, as in FBX 5.x "
       "binary files, but its FBXHeaderExtension/FBXVersion says 6100: kin "
       "reads FBX 5.x files of versions 5000 and 5800"},
      {"FiveHeaderWithAVersionText", [] { return FlatHeader('S', 5000); },
       "byte offset 58: the header's version word is 3000, as in FBX 5.x "
       "binary files, but its FBXHeaderExtension/FBXVersion holds no "
       "number"},
      {"DamagedMagic",
       [] {
         std::string bytes = RecordA();
         bytes[19] = 'X';
         return bytes;
       },
       "byte offset 0: the header does not start with \"Kaydara FBX "
       "Binary\" followed by two spaces and a zero byte"},
      {"ShorterThanTheHeader",
       [] { return std::string("Kaydara FBX Binary  \0\x1a\0", 23); },
       "byte offset 0: the file is 23 bytes, shorter than the 27-byte binary "
       "FBX header"},
      {"NullRecordWithFields",
       [] {
         std::string bytes = RecordA();
         PatchLittle(bytes, bytes.size() - 13 + 4, 1, 4);
         return bytes;
       },
       "byte offset 51: a record with end offset 0 (the null record that "
       "ends a list) has other fields that are not zero"},
      {"NullRecordBeforeTheParentsEnd",
       [] {
         std::string bytes = ParentAndChild();
         bytes.insert(78, 13, '\x7F');
         PatchLittle(bytes, kFirst, 91, 4);
         return bytes;
       },
       "byte offset 65: the null record that ends the children of 'P' ends "
       "at byte offset 78, but the node ends at 91"},
      {"RecordHeaderCutByTheParent",
       [] {
         BinaryFbxWriter writer(7400);
         writer.Begin("P").I(5).End();
         std::string bytes = writer.Finish();
         bytes.insert(46, 5, '\x01');
         PatchLittle(bytes, kFirst, 51, 4);
         return bytes;
       },
       "byte offset 46: a record header needs 13 bytes, but only 5 bytes "
       "remain in node 'P' (which ends at byte offset 51)"},
      {"NoTopLevelNullRecord",
       [] {
         BinaryFbxWriter writer(7400);
         writer.Begin("A").I(1).End();
         return writer.bytes();
       },
       "byte offset 46: the file ends inside the top-level list: the next "
       "record header (or the null record that ends the list) needs 13 "
       "bytes, but 0 bytes remain"},
  };
  return cases;
}

TEST(BinaryHostile, EachLieIsRefusedWithWhereAndWhat) {
  for (const HostileCase& hostile : HostileCases()) {
    SCOPED_TRACE(hostile.name);
    EXPECT_EQ(ParseError(hostile.make()), hostile.expected);
  }
}

TEST(BinaryHostile, WideRecordsCheckTheirSixtyFourBitFields) {
  BinaryFbxWriter writer(7500);
  writer.Begin("A").I(1).End();
  std::string bytes = writer.Finish();
  std::string huge = bytes;
  PatchLittle(huge, kFirst, uint64_t{1} << 63, 8);
  EXPECT_EQ(ParseError(huge),
            "byte offset 27: a record's end offset 9223372036854775808 lies "
            "past the end of the file (83 bytes)");
  std::string manyProperties = bytes;
  PatchLittle(manyProperties, kFirst + 8, ~uint64_t{0}, 8);
  EXPECT_EQ(ParseError(manyProperties),
            "byte offset 27: node 'A': 18446744073709551615 properties cannot "
            "fit in its property list of 5 bytes");
  std::string longList = bytes;
  PatchLittle(longList, kFirst + 16, ~uint64_t{0}, 8);
  EXPECT_EQ(ParseError(longList),
            "byte offset 27: node 'A': its property list of 18 EB runs past "
            "its end offset 58");
}

// Arrays that parse (their sizes are plausible) but do not decode.
struct DecodeCase {
  const char* name;
  char type;
  uint32_t count;
  std::function<std::string()> data;  // zlib data
  std::string expected;
};

std::string DeflatedDoubles(int count) {
  std::string raw;
  for (int i = 0; i < count; ++i) {
    double d = i * 0.5;
    raw.append(reinterpret_cast<const char*>(&d), 8);
  }
  return test::fbx_records::Deflate(raw, Z_BEST_COMPRESSION);
}

TEST(BinaryHostile, DeflatedArraysMustInflateToExactlyTheirCount) {
  const std::vector<DecodeCase> cases = {
      {"Shorter", 'd', 10, [] { return DeflatedDoubles(8); },
       "byte offset 27: node 'KeyTime': its zlib data inflates to 64 bytes, "
       "but its element count needs 80 bytes"},
      {"Longer", 'd', 4, [] { return DeflatedDoubles(8); },
       "byte offset 27: node 'KeyTime': its zlib data inflates to more than "
       "the 32 bytes its element count needs"},
      {"Damaged", 'd', 4, [] { return std::string(40, '\x55'); },
       "byte offset 27: node 'KeyTime': its zlib data is damaged: incorrect "
       "header check"},
      {"CutShort", 'd', 200,
       [] {
         const std::string full = DeflatedDoubles(200);
         return full.substr(0, full.size() / 2);
       },
       ""},
      {"NoCheckValue", 'd', 8,
       [] {
         const std::string full = DeflatedDoubles(8);
         return full.substr(0, full.size() - 4);
       },
       "byte offset 27: node 'KeyTime': its zlib data stops before its end "
       "mark and check value"},
  };
  for (const DecodeCase& decode : cases) {
    SCOPED_TRACE(decode.name);
    const std::string bytes =
        WithArray(decode.type, decode.count, 1, decode.data());
    auto parsed = Document::Parse(bytes);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    const Document& document = *parsed.value();
    const Node& node = *document.root().Child("KeyTime");
    auto numbers = document.Numbers(node, 0, 1000);
    ASSERT_FALSE(numbers.ok());
    EXPECT_EQ(numbers.error().kind, ErrorKind::kInvalidInput);
    if (decode.expected.empty()) {
      EXPECT_EQ(numbers.error().message.rfind(
                    "byte offset 27: node 'KeyTime': its zlib data ends "
                    "after ",
                    0),
                0u)
          << numbers.error().message;
    } else {
      EXPECT_EQ(numbers.error().message, decode.expected);
    }
    auto integers = document.Integers(node, 0, 1000);
    ASSERT_FALSE(integers.ok());
  }
}

TEST(BinaryHostile, BytesAfterTheZlibStreamAreRefusedSayingWhere) {
  // Each holds a whole stream of the array's 4 doubles, then more bytes
  // within the data length the array states.
  const std::string stream = DeflatedDoubles(4);
  const std::pair<const char*, std::string> cases[] = {
      {"Junk", "xyz"},
      {"ZeroPadding", std::string(4, '\0')},
      {"ASecondStream", DeflatedDoubles(4)},
  };
  // The record at 27: a 13-byte header (the name's length its last byte),
  // the name's 7 letters, the type byte and the array's 12-byte header:
  // its data at 60.
  constexpr size_t kData = 60;
  for (const auto& [name, after] : cases) {
    SCOPED_TRACE(name);
    const std::string bytes = WithArray('d', 4, 1, stream + after);
    ASSERT_EQ(stream, bytes.substr(kData, stream.size()));
    auto parsed = Document::Parse(bytes);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    const Document& document = *parsed.value();
    auto numbers = document.Numbers(*document.root().Child("KeyTime"), 0, 1000);
    ASSERT_FALSE(numbers.ok());
    EXPECT_EQ(numbers.error().kind, ErrorKind::kInvalidInput);
    EXPECT_EQ(numbers.error().message,
              "byte offset 27: node 'KeyTime': its array of 4 float64 "
              "elements holds " +
                  std::to_string(stream.size() + after.size()) +
                  " bytes of zlib data, but the zlib stream ends after " +
                  std::to_string(stream.size()) + " of them (at byte offset " +
                  std::to_string(kData + stream.size()) + "), " +
                  std::to_string(after.size()) +
                  " bytes before the data's end: expected the stream to end "
                  "where the data does");
  }
}

TEST(BinaryHostile, DecodingAsksForNoMoreThanTheCallerAllows) {
  const std::string bytes = WithArray('d', 100, 1, DeflatedDoubles(100));
  auto parsed = Document::Parse(bytes);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  const Node& node = *parsed.value()->root().Child("KeyTime");
  auto capped = parsed.value()->Numbers(node, 0, 99);
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error().message,
            "byte offset 27: node 'KeyTime': its array of 100 elements is "
            "more than the 99 allowed here");
  auto exact = parsed.value()->Numbers(node, 0, 100);
  ASSERT_TRUE(exact.ok()) << exact.error().message;
  EXPECT_EQ(exact.value()[99], 49.5);
}

}  // namespace
}  // namespace kin::host::fbx
