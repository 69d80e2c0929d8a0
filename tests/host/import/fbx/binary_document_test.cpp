// Binary FBX as the tests' own writer lays it out, read back exactly: both
// offset widths, every property type, raw and deflated arrays, nesting,
// nodes with and without a closing null record, the footer after the
// top-level list, 6.x lists of one property per item, and the version of
// 5.x files (header word 3000) from their header extension.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/host/import/fbx/document_dump.h"
#include "tests/host/import/fbx/fbx_test_support.h"
#include "tests/support/fbx_records.h"

namespace kin::host::fbx {
namespace {

using test::DumpDocument;
using test::MustParse;
using test::fbx_records::BinaryFbxWriter;

// Cap passed as `most`, larger than any array or list here.
constexpr size_t kMost = 1000;

// Built with an explicit length because the text holds a zero byte. It is the binary object-name
// form, name then "\0\x01" then class, which SplitObjectName splits at the end of this file.
const std::string kObjectName("pCube1\0\x01Model", 13);
// Raw bytes including zero and 0xFF, to check that R properties come back byte for byte.
const std::string kRawBytes("\0\x01\x02\xFFraw", 7);

// One file with every kind of property and a little nesting.
BinaryFbxWriter EveryKind(uint32_t version) {
  BinaryFbxWriter writer(version);
  writer.Begin("Scalars")
      .C(0)
      .C(1)
      .C('T')
      .Y(-2)
      .I(-300000)
      .L(46186158000)
      .F(0.5f)
      .D(-1.25)
      .S("Model::a")
      .S(kObjectName)
      .R(kRawBytes)
      .End();
  // Raw and deflated encodings alternate, and both encodings appear with an empty array. 'f'
  // stores the doubles as floats, which 0.5 and -0.25 survive exactly.
  writer.Begin("Arrays")
      .Array<int>('b', {1, 0, 1}, false)
      .Array<int>('i', {1, -2, 2147483647}, true)
      .Array<int64_t>('l', {46186158000, -1}, false)
      .Array<double>('f', {0.5, -0.25}, true)
      .Array<double>('d', {1e300, -2.5}, false)
      .Array<double>('d', {}, true)
      .Array<int>('i', {}, false)
      .End();
  // Parent stays open while its children are begun; the first Begin closes Parent's property list,
  // fixing its count and length.
  writer.Begin("Parent").S("p");
  writer.Begin("First").I(1).End();
  writer.Begin("Second").Begin("Grandchild").End().End();
  writer.Begin("Third").I(3).End();
  writer.End();
  writer.Begin("Empty").End();           // no properties: a null record
  writer.Begin("Bare").End(false);       // no properties, no null record
  writer.Begin("EmptyList").I(9).End();  // properties only
  return writer;
}

// The parameter is the header version. The writer uses 64-bit offsets from 7500 up, so 7400 and
// 5800 cover the 32-bit layout and 7500 and 7700 the 64-bit one.
class BinaryWidths : public testing::TestWithParam<uint32_t> {};

TEST_P(BinaryWidths, EveryPropertyTypeAndTheTreeReadBackExactly) {
  BinaryFbxWriter writer = EveryKind(GetParam());
  // 160 bytes follow the top-level null record, and the tree must come out the same as without
  // them.
  const std::string bytes = writer.Finish(std::string(160, '\x5A'));
  auto document = MustParse(bytes);
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->binary());
  EXPECT_EQ(document->version(), static_cast<int>(GetParam()));
  EXPECT_EQ(DumpDocument(*document),
            "Scalars(b:0,b:1,w:T,i:-2,i:-300000,i:46186158000,r:0.5,r:-1.25,"
            "s:\"Model::a\",s:\"" +
                kObjectName +
                "\",raw:7)"
                "Arrays(*3,*3,*2,*2,*2,*0,*0)"
                "Parent(s:\"p\"){First(i:1)Second(){Grandchild()}Third(i:3)}"
                "Empty()Bare()EmptyList(i:9)");

  const Node& scalars = *document->root().Child("Scalars");
  using Type = Value::Type;
  // C(0) and C(1) read as bools but C('T') as a word; each other writer call maps to the type of
  // its width.
  const std::vector<Type> types = {
      Type::kBool,   Type::kBool,   Type::kWord,    Type::kInt16,
      Type::kInt32,  Type::kInt64,  Type::kFloat32, Type::kFloat64,
      Type::kString, Type::kString, Type::kRaw};
  ASSERT_EQ(scalars.values().size(), types.size());
  for (size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(scalars.values()[i].type(), types[i]) << i;
  }
  EXPECT_EQ(scalars.values()[10].AsText(), kRawBytes);
  EXPECT_EQ(scalars.values()[6].AsDouble(), 0.5);
  EXPECT_EQ(scalars.values()[5].AsInt64(), 46186158000);
  // Asking for a value index past the end gives null rather than failing.
  EXPECT_EQ(scalars.value(11), nullptr);

  // Locations are where the writer began each record.
  std::vector<const Node*> inOrder;
  // nodes() yields the root first and then records in the order the writer began them, so record i
  // of the writer is node i + 1.
  for (const Node& node : document->nodes()) inOrder.push_back(&node);
  ASSERT_EQ(inOrder.size(), writer.offsets().size() + 1);
  for (size_t i = 0; i < writer.offsets().size(); ++i) {
    EXPECT_EQ(inOrder[i + 1]->location(), writer.offsets()[i]);
  }
  // A binary location is the record's start, rendered as "byte offset N"; Arrays was the second
  // record begun.
  EXPECT_EQ(document->Where(*document->root().Child("Arrays")),
            "byte offset " + std::to_string(writer.offsets()[1]));
  // Root children: Scalars, Arrays, Parent, Empty, Bare and EmptyList.
  EXPECT_EQ(document->root().ChildCount(), 6u);
  EXPECT_EQ(document->root().Child("Parent")->ChildCount(), 3u);
  EXPECT_EQ(document->root().Child("Nothing"), nullptr);
}

TEST_P(BinaryWidths, ArraysDecodeRawAndDeflated) {
  BinaryFbxWriter writer = EveryKind(GetParam());
  auto document = MustParse(writer.Finish());
  ASSERT_NE(document, nullptr);
  const Node& arrays = *document->root().Child("Arrays");
  // On failure the helpers return {-999}, so the comparison below also fails instead of reading
  // value() from an error.
  const auto numbers = [&](size_t i) {
    auto decoded = document->Numbers(arrays, i, kMost);
    EXPECT_TRUE(decoded.ok()) << decoded.error().message;
    return decoded.ok() ? decoded.value() : std::vector<double>{-999};
  };
  const auto integers = [&](size_t i) {
    auto decoded = document->Integers(arrays, i, kMost);
    EXPECT_TRUE(decoded.ok()) << decoded.error().message;
    return decoded.ok() ? decoded.value() : std::vector<int64_t>{-999};
  };
  // The bool array decodes to 1, 0, 1 as numbers.
  EXPECT_EQ(numbers(0), (std::vector<double>{1, 0, 1}));
  EXPECT_EQ(integers(1), (std::vector<int64_t>{1, -2, 2147483647}));
  EXPECT_EQ(integers(2), (std::vector<int64_t>{46186158000, -1}));
  // The int64 array converts to doubles as well as to integers.
  EXPECT_EQ(numbers(2), (std::vector<double>{46186158000.0, -1}));
  EXPECT_EQ(numbers(3), (std::vector<double>{0.5, -0.25}));
  EXPECT_EQ(numbers(4), (std::vector<double>{1e300, -2.5}));
  EXPECT_TRUE(numbers(5).empty());
  EXPECT_TRUE(integers(6).empty());
  EXPECT_EQ(arrays.values()[1].ArrayElement(), 'i');
  EXPECT_EQ(arrays.values()[4].ArrayCount(), 2u);
  // Reals that are whole numbers read as integers; others do not.
  auto halves = document->Integers(arrays, 3, kMost);
  // Array 3 holds 0.5 and -0.25, so element 0 is the first to refuse.
  ASSERT_FALSE(halves.ok());
  EXPECT_NE(halves.error().message.find("element 0 (0.5) is not an integer"),
            std::string::npos)
      << halves.error().message;
}

INSTANTIATE_TEST_SUITE_P(OffsetWidths, BinaryWidths,
                         testing::Values(7400u, 7500u, 5800u, 7700u));

// The dump shows FBXHeaderExtension stays an ordinary node in the tree after supplying the
// version.
TEST(BinaryDocument, FiveFilesTakeTheirVersionFromTheHeaderExtension) {
  // FBX 5.x binary files write 3000 in the header's version word.
  for (const int32_t version : {5000, 5800}) {
    BinaryFbxWriter writer(3000);
    writer.Begin("FBXHeaderExtension");
    writer.Begin("FBXHeaderVersion").I(1000).End();
    writer.Begin("FBXVersion").I(version).End();
    writer.End();
    writer.Begin("Model").S("Box01").Begin("Version").I(194).End().End();
    auto document = MustParse(writer.Finish());
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->binary());
    EXPECT_EQ(document->version(), version);
    EXPECT_EQ(DumpDocument(*document),
              "FBXHeaderExtension(){FBXHeaderVersion(i:1000)FBXVersion(i:" +
                  std::to_string(version) +
                  ")}Model(s:\"Box01\"){Version(i:194)}");
  }
}

// Each item of a 6.x list is a separate scalar property, and the decoders read a node's properties
// from the given index onward. Index 3 equals the count and gives an empty result, while index 4
// is an error. A cap of 3 takes exactly three items, while a cap of 2 refuses them.
TEST(BinaryDocument, SixListsOfOnePropertyPerItemReadAsLists) {
  BinaryFbxWriter writer(6100);
  writer.Begin("Vertices").D(1).D(-2.5).D(3).End();
  writer.Begin("PolygonVertexIndex").I(0).I(1).I(-3).End();
  writer.Begin("Key").L(0).D(-25.4).C('U').C('a').C('n').End();
  writer.Begin("KeyCount").I(1).End();
  auto document = MustParse(writer.Finish());
  ASSERT_NE(document, nullptr);
  const Node& root = document->root();
  auto vertices = document->Numbers(*root.Child("Vertices"), 0, kMost);
  ASSERT_TRUE(vertices.ok()) << vertices.error().message;
  EXPECT_EQ(vertices.value(), (std::vector<double>{1, -2.5, 3}));
  auto tail = document->Numbers(*root.Child("Vertices"), 1, kMost);
  ASSERT_TRUE(tail.ok());
  EXPECT_EQ(tail.value(), (std::vector<double>{-2.5, 3}));
  auto none = document->Numbers(*root.Child("Vertices"), 3, kMost);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().empty());
  auto past = document->Numbers(*root.Child("Vertices"), 4, kMost);
  ASSERT_FALSE(past.ok());
  EXPECT_NE(past.error().message.find("none at index 4"), std::string::npos);
  auto indices = document->Integers(*root.Child("PolygonVertexIndex"), 0, 3);
  ASSERT_TRUE(indices.ok()) << indices.error().message;
  EXPECT_EQ(indices.value(), (std::vector<int64_t>{0, 1, -3}));
  auto capped = document->Integers(*root.Child("PolygonVertexIndex"), 0, 2);
  ASSERT_FALSE(capped.ok());
  EXPECT_NE(capped.error().message.find("more than the 2 allowed"),
            std::string::npos)
      << capped.error().message;
  // -2.5 is not whole, so the Vertices list does not decode as integers.
  auto reals = document->Integers(*root.Child("Vertices"), 0, kMost);
  ASSERT_FALSE(reals.ok());
  // A 6.x key's flags are letters, as the ASCII file writes them.
  const Node& key = *root.Child("Key");
  EXPECT_EQ(key.values()[2].type(), Value::Type::kWord);
  EXPECT_EQ(key.values()[2].AsText(), "U");
  auto keyNumbers = document->Numbers(key, 0, kMost);
  ASSERT_FALSE(keyNumbers.ok());
  // Key was the third record begun, so its location is offsets()[2].
  EXPECT_EQ(keyNumbers.error().message,
            "byte offset " + std::to_string(writer.offsets()[2]) +
                ": node 'Key': value 2 is the word 'U', not a number");
}

TEST(BinaryDocument, FooterAfterTheTopLevelListIsNotRead) {
  BinaryFbxWriter writer(7400);
  writer.Begin("A").I(1).End();
  // Anything at all after the null record that ends the top level.
  auto document = MustParse(writer.Finish(std::string("\xFF\x00garbage", 9)));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(DumpDocument(*document), "A(i:1)");
}

TEST(BinaryDocument, DepthSixtyFourIsReadAndSixtyFiveRefused) {
  // Each level is an N record with one integer property; the writer's last offset is the innermost
  // record, which the error names.
  for (int depth : {kMaxNodeDepth, kMaxNodeDepth + 1}) {
    BinaryFbxWriter writer(7500);
    for (int i = 0; i < depth; ++i) writer.Begin("N").I(i);
    for (int i = 0; i < depth; ++i) writer.End();
    const std::string bytes = writer.Finish();
    // Called directly rather than through MustParse, so the refusal at depth 65 can be read as an
    // error result.
    auto parsed = Document::Parse(bytes);
    if (depth <= kMaxNodeDepth) {
      ASSERT_TRUE(parsed.ok()) << parsed.error().message;
      const Node* node = &parsed.value()->root();
      int levels = 0;
      while ((node = node->Child("N")) != nullptr) ++levels;
      EXPECT_EQ(levels, depth);
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error().message,
                "byte offset " + std::to_string(writer.offsets().back()) +
                    ": node 'N': nodes nest deeper than 64 levels");
    }
  }
}

// Both forms give the same fields: binary puts the name before "\0\x01" and the class after, while
// text puts the class before "::". A trailing "::" gives an empty name, and text with no separator
// is all name with an empty class.
TEST(ObjectNames, BinaryAndAsciiFormsSplitAlike) {
  const ObjectName binary = SplitObjectName(kObjectName);
  EXPECT_EQ(binary.className, "Model");
  EXPECT_EQ(binary.name, "pCube1");
  const ObjectName ascii = SplitObjectName("Model::pCube1");
  EXPECT_EQ(ascii.className, "Model");
  EXPECT_EQ(ascii.name, "pCube1");
  const ObjectName bare = SplitObjectName("AnimCurve::");
  EXPECT_EQ(bare.className, "AnimCurve");
  EXPECT_EQ(bare.name, "");
  const ObjectName plain = SplitObjectName("Take 001");
  EXPECT_EQ(plain.className, "");
  EXPECT_EQ(plain.name, "Take 001");
}

}  // namespace
}  // namespace kin::host::fbx
