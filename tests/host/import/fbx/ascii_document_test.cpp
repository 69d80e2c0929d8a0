// ASCII FBX, 5.x to 7.x: small texts read into the expected tree (7.x
// arrays, 6.x lists with words, lists wrapped over lines or starting on the
// line below their node, comments, empty nodes, strings holding commas and
// colons, special numbers), the version from the first line or
// FBXHeaderExtension, and errors that give the line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/host/import/fbx/document_dump.h"
#include "tests/host/import/fbx/fbx_test_support.h"

namespace kin::host::fbx {
namespace {

using test::DumpDocument;
using test::MustParse;
using test::ParseError;

// Cap passed as `most` to Integers and Numbers; it is larger than any array here, so only cases
// that pass their own smaller cap hit the limit.
constexpr size_t kMost = 1000;
const std::string kFirstLine = "; FBX 7.4.0 project file\n";

// In the expected dumps, i:, r:, w: and s: mark integer, real, word and string values, *N an array
// declaring N elements, and braces a node's children.
struct TextCase {
  const char* name;
  std::string text;      // after the first line
  std::string expected;  // DumpDocument
};

TEST(AsciiDocument, TextsReadIntoTheirTrees) {
  // Some cases trace edge rules. In Numbers, 99999999999999999999 does not fit an int64, so it
  // reads as the real 1e+20. 1e400 overflows to inf. -0 stays the integer 0, while .5 and 5. are
  // reals. In NameOnTheNextLineIsANode, a line under an empty `A:` that holds a colon starts a new
  // node named 1B or 2 rather than giving A its values. In ListOnTheNextLine, values on the line
  // under an empty `Key:` still belong to Key.
  const std::vector<TextCase> cases = {
      {"SevenArray", "KeyTime: *4 {\n\ta: 0,1,2,46186158000\n} \n",
       "KeyTime(*4)"},
      {"SixListWithWords", "Key: 0,0.5,L,46186158000,-1.5e2,C,n\n",
       "Key(i:0,r:0.5,w:L,i:46186158000,r:-150,w:C,w:n)"},
      {"ListWrappedWithLeadingCommas",
       "Key: 0,1\n                 ,2,3\n\t,4\nNext: 1\n",
       "Key(i:0,i:1,i:2,i:3,i:4)Next(i:1)"},
      {"ListWrappedAfterTrailingComma", "Vertices: 1,2,\n  3\nNext: 2\n",
       "Vertices(i:1,i:2,i:3)Next(i:2)"},
      {"Comments",
       "; a comment\nA: 1 ; after a value\n  ; indented\nB: \"x;y\" ; c\n"
       ";last",
       "A(i:1)B(s:\"x;y\")"},
      {"EmptyNodes", "Properties70:  {\n}\nEmpty:\nAlso:   \nNext: 1\n",
       "Properties70()Empty()Also()Next(i:1)"},
      {"StringsHoldSyntax",
       "P: \"Lcl Translation\", \"a,b:c{d}\", \"D:\\Dev\\x\", \"\",-14\n",
       "P(s:\"Lcl Translation\",s:\"a,b:c{d}\",s:\"D:\\Dev\\x\",s:\"\","
       "i:-14)"},
      {"Nesting",
       "Objects:  {\n\tModel: 1, \"Model::a\", \"Mesh\" {\n\t\tVersion: "
       "232\n\t}\n\tGeometry: 2 {\n\t}\n}\nConnections: {\n}\n",
       "Objects(){Model(i:1,s:\"Model::a\",s:\"Mesh\"){Version(i:232)}"
       "Geometry(i:2)}Connections()"},
      {"ChildrenOnOneLine", "A: { B: 1 }\nC: 2 {D: 3}\n",
       "A(){B(i:1)}C(i:2){D(i:3)}"},
      {"BraceOnTheNextLine", "A: 1\n{\n B: 2\n}\n", "A(i:1){B(i:2)}"},
      {"CommaBeforeTheFirstValue", "Content: ,\n  \"aGVsbG8=\"\nNext: 1\n",
       "Content(s:\"aGVsbG8=\")Next(i:1)"},
      {"Words", "Shading: T\nCulling: \"CullingOff\"\nFlags: Y, n, a\n",
       "Shading(w:T)Culling(s:\"CullingOff\")Flags(w:Y,w:n,w:a)"},
      {"Numbers", "N: +5, .5, 5., -0, 1E3, 99999999999999999999, 1e400\n",
       "N(i:5,r:0.5,r:5,i:0,r:1000,r:1e+20,r:inf)"},
      {"CarriageReturns", "A: 1,2\r\n,3\r\nB: 4\r\n", "A(i:1,i:2,i:3)B(i:4)"},
      {"ArraysOfEveryShape",
       "E: *0 {\n}\nF: *3 {\n a: 1,\n2,3\n}\nG: *2 {1,2}\n", "E(*0)F(*3)G(*2)"},
      {"NoSpaceAfterColon", "A:1,2\nB :3\n", "A(i:1,i:2)B(i:3)"},
      // Blender's 6.1 `Key:` lists start on the line below, one key a line.
      {"ListOnTheNextLine",
       "Key: \n\t\t1924423250,0.000000000000000,L\n\tColor: 1,0,0\n",
       "Key(i:1924423250,r:0,w:L)Color(i:1,i:0,i:0)"},
      {"ListOnTheLinesBelow",
       "C: {\n Key:  ; keys\n\n  0,-1.5,L,\n  ; between\n  2,3,L\n}\n",
       "C(){Key(i:0,r:-1.5,w:L,i:2,i:3,w:L)}"},
      {"NameOnTheNextLineIsANode", "A:\n1B: 2\nC:\n2 : 3\n",
       "A()1B(i:2)C()2(i:3)"},
  };
  for (const TextCase& text : cases) {
    // Labels any failure inside this iteration with the case name, so one bad case among many can
    // be found.
    SCOPED_TRACE(text.name);
    auto document = MustParse(kFirstLine + text.text);
    // A null document skips only this case; the loop goes on to the rest.
    if (document == nullptr) continue;
    // Text input must never be reported as a binary document.
    EXPECT_FALSE(document->binary());
    EXPECT_EQ(DumpDocument(*document), text.expected);
  }
}

TEST(AsciiDocument, NodesKnowTheirLines) {
  auto document =
      MustParse(kFirstLine +
                "A: 1,\n2\n\n; comment\nB:  {\n\tC: \"two\nlines\"\n"
                "\tD: *2 {\n a: 1,\n 2\n}\n\tE: 3\n}\n");
  ASSERT_NE(document, nullptr);
  const Node& root = document->root();
  EXPECT_EQ(root.Child("A")->location(), 2u);
  const Node& b = *root.Child("B");
  EXPECT_EQ(b.location(), 6u);
  EXPECT_EQ(b.Child("C")->location(), 7u);
  EXPECT_EQ(b.Child("D")->location(), 9u);
  EXPECT_EQ(b.Child("E")->location(), 13u);
  // Where renders a text location as "line N".
  EXPECT_EQ(document->Where(*b.Child("E")), "line 13");
  // The newline inside the quoted string is kept as part of the value.
  EXPECT_EQ(b.Child("C")->values()[0].AsText(), "two\nlines");
}

// Integers and Numbers take the node, the index of its first value to decode, and a cap on the
// count. They read 7.x `*N {a: ...}` arrays and 6.x comma lists alike, including lists wrapped
// with leading commas.
TEST(AsciiDocument, ListsAndArraysDecode) {
  auto document = MustParse(kFirstLine +
                            "KeyTime: *3 {\n\ta: 0,46186158000,-1924423250\n}\n"
                            "KeyValueFloat: *3 {\n\ta: 0.5,-1.5e-3,7\n}\n"
                            "Wrapped: *4 {\n a: 1,\n 2\n ,3 , 4\n}\n"
                            "Vertices: -0.5,0.5,1\n             ,2\n"
                            "Whole: *2 {\n a: 1.0,-2e3\n}\n"
                            "Empty: *0 {\n}\n"
                            "Bare: *2 { 5,6 }\n");
  ASSERT_NE(document, nullptr);
  const Node& root = document->root();
  auto times = document->Integers(*root.Child("KeyTime"), 0, kMost);
  ASSERT_TRUE(times.ok()) << times.error().message;
  EXPECT_EQ(times.value(), (std::vector<int64_t>{0, 46186158000, -1924423250}));
  auto values = document->Numbers(*root.Child("KeyValueFloat"), 0, kMost);
  ASSERT_TRUE(values.ok()) << values.error().message;
  EXPECT_EQ(values.value(), (std::vector<double>{0.5, -1.5e-3, 7}));
  auto wrapped = document->Integers(*root.Child("Wrapped"), 0, kMost);
  ASSERT_TRUE(wrapped.ok()) << wrapped.error().message;
  EXPECT_EQ(wrapped.value(), (std::vector<int64_t>{1, 2, 3, 4}));
  auto vertices = document->Numbers(*root.Child("Vertices"), 0, kMost);
  ASSERT_TRUE(vertices.ok()) << vertices.error().message;
  EXPECT_EQ(vertices.value(), (std::vector<double>{-0.5, 0.5, 1, 2}));
  // Reals with whole values, 1.0 and -2e3, decode as the integers 1 and -2000.
  auto whole = document->Integers(*root.Child("Whole"), 0, kMost);
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  EXPECT_EQ(whole.value(), (std::vector<int64_t>{1, -2000}));
  auto empty = document->Numbers(*root.Child("Empty"), 0, kMost);
  ASSERT_TRUE(empty.ok()) << empty.error().message;
  EXPECT_TRUE(empty.value().empty());
  auto bare = document->Numbers(*root.Child("Bare"), 0, kMost);
  ASSERT_TRUE(bare.ok()) << bare.error().message;
  EXPECT_EQ(bare.value(), (std::vector<double>{5, 6}));
  // ArrayElement is the letter before the colon inside the braces, and ArrayCount is the number
  // after '*'.
  EXPECT_EQ(root.Child("KeyTime")->values()[0].ArrayElement(), 'a');
  EXPECT_EQ(root.Child("KeyTime")->values()[0].ArrayCount(), 3u);
}

// Index map: 0 -nan, 1 nan, 2 inf, 3 -inf, 4 1.#INF, 5 -1.#IND, 6 1.#QNAN, 7 -1.#INF00, 8 -1e-400,
// 9 1.#INFX.
TEST(AsciiDocument, SpecialRealsReadAsFilesWriteThem) {
  auto document =
      MustParse(kFirstLine +
                "N: -nan, nan, inf, -inf, 1.#INF, -1.#IND, 1.#QNAN, "
                "-1.#INF00, -1e-400, 1.#INFX\n");
  ASSERT_NE(document, nullptr);
  const auto values = document->root().Child("N")->values();
  ASSERT_EQ(values.size(), 10u);
  // Every NaN spelling is a float64 whose integer form is 0.
  for (size_t i : {0, 1, 5, 6}) {
    EXPECT_EQ(values[i].type(), Value::Type::kFloat64) << i;
    EXPECT_TRUE(std::isnan(values[i].AsDouble())) << i;
    EXPECT_EQ(values[i].AsInt64(), 0) << i;
  }
  EXPECT_EQ(values[2].AsDouble(), HUGE_VAL);
  EXPECT_EQ(values[3].AsDouble(), -HUGE_VAL);
  EXPECT_EQ(values[4].AsDouble(), HUGE_VAL);
  EXPECT_EQ(values[7].AsDouble(), -HUGE_VAL);
  // As integers, infinities saturate to the int64 limits rather than wrapping.
  EXPECT_EQ(values[4].AsInt64(), INT64_MAX);
  EXPECT_EQ(values[7].AsInt64(), INT64_MIN);
  // -1e-400 underflows to zero but keeps its negative sign.
  EXPECT_EQ(values[8].AsDouble(), 0.0);
  EXPECT_TRUE(std::signbit(values[8].AsDouble()));
  // Trailing letters after a special spelling make the token a word, not a number.
  EXPECT_EQ(values[9].type(), Value::Type::kWord);
}

// `version` is the parsed version as an integer, e.g. "6.1.0" gives 6100.
struct VersionCase {
  const char* name;
  std::string text;
  int version;
};

// HeaderWins shows that FBXHeaderExtension/FBXVersion overrides the first line: 7.5.0 there still
// yields 7400. ByteOrderMark shows that a UTF-8 byte order mark before the first line is skipped.
TEST(AsciiDocument, VersionFromTheHeaderOrTheFirstLine) {
  const std::vector<VersionCase> cases = {
      {"FirstLine", "; FBX 6.1.0 project file\nA: 1\n", 6100},
      {"HeaderOnly",
       "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: "
       "7300\n}\n",
       7300},
      {"HeaderWins",
       "; FBX 7.5.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: "
       "7400\n}\n",
       7400},
      {"ByteOrderMark", "\xEF\xBB\xBF; FBX 7.7.0 project file\n", 7700},
      {"FivePointZero", "; FBX 5.0.0 project file\n", 5000},
      {"FivePointEight", "FBXHeaderExtension:  {\n\tFBXVersion: 5800\n}\n",
       5800},
  };
  for (const VersionCase& version : cases) {
    SCOPED_TRACE(version.name);
    // These texts are whole files, so kFirstLine is not added.
    auto document = MustParse(version.text);
    if (document == nullptr) continue;
    EXPECT_EQ(document->version(), version.version);
  }
}

// `expected` is the full message, including its "line N:" prefix.
struct ErrorCase {
  const char* name;
  std::string text;  // the whole file
  std::string expected;
};

std::string Nested(int depth) {
  std::string text = kFirstLine;
  for (int i = 0; i < depth; ++i) text += "N: " + std::to_string(i) + " {\n";
  for (int i = 0; i < depth; ++i) text += "}\n";
  return text;
}

TEST(AsciiDocument, ErrorsGiveTheLine) {
  const std::vector<ErrorCase> cases = {
      {"MissingBrace", kFirstLine + "A: {\n B: 1\n",
       "line 4: the file ends inside node 'A' (line 2): a '}' is missing"},
      {"ExtraBrace", kFirstLine + "A: {\n}\n}\n",
       "line 4: '}' closes no open node"},
      {"UnterminatedString", kFirstLine + "A: 1\nB: \"open, 2\nC: 3\n",
       "line 3: a string in the values of 'B' starts here and never ends (no "
       "closing '\"')"},
      {"TooDeep", Nested(kMaxNodeDepth + 1),
       "line 66: node 'N' nests deeper than 64 levels"},
      {"MissingColon", kFirstLine + "A: 1\nProperties70  {\n}\n",
       "line 3: expected ':' after 'Properties70', found '{'"},
      {"TwoValuesWithoutComma", kFirstLine + "A: 1 2\n",
       "line 2: expected ',' or the end of the line after the values of 'A', "
       "found '2'"},
      {"EmptyValue", kFirstLine + "A: 1,,2\n",
       "line 2: expected a value of 'A', found ','"},
      {"ValueAfterTrailingCommaMissing", kFirstLine + "A: {\nB: 1,\n}\n",
       "line 4: expected a value of 'B', found '}'"},
      {"ListBelowLacksItsComma",
       kFirstLine + "Key: \n 0,1,L\n 2,3,L\nColor: 1\n",
       "line 4: expected ':' after '2', found ','"},
      {"ListBelowEndsInAComma", kFirstLine + "A: {\nKey:\n 0,1,L,\n}\n",
       "line 5: expected a value of 'Key', found '}'"},
      {"ArrayWithoutBrace", kFirstLine + "A: *3 a: 1,2,3\n",
       "line 2: expected '{' after '*3' in the values of 'A', found 'a'"},
      {"CommentBeforeArrayBrace", kFirstLine + "A: *1 ; c\n{ a: 1 }\n",
       "line 2: expected '{' after '*1' in the values of 'A', found ';'"},
      {"ArrayNeverClosed", kFirstLine + "X: 1\nA: *3 {\n a: 1,2,3\n",
       "line 3: the array of 'A' starts here and never ends (no closing "
       "'}')"},
      {"ArrayWithoutCount", kFirstLine + "A: * {\n}\n",
       "line 2: expected an element count after '*' in the values of 'A', "
       "found ' '"},
      {"ArrayCountBeyondFourGiB", kFirstLine + "A: *99999999999 {\n}\n",
       "line 2: the array of 'A' declares 99999999999... elements, more than "
       "a file under 4 GiB can hold"},
      {"ControlByte",
       kFirstLine + "A: 1\n\x01"
                    "B: 2\n",
       "line 3: expected a node name, found byte 0x01"},
      {"NoVersion", "A: 1\n",
       "line 1: the file states no FBX version: it has neither a \"; FBX "
       "7.4.0 project file\" first line nor FBXHeaderExtension/FBXVersion"},
      {"Empty", "",
       "line 1: the file states no FBX version: it has neither a \"; FBX "
       "7.4.0 project file\" first line nor FBXHeaderExtension/FBXVersion"},
      {"VersionTooNew",
       kFirstLine + "FBXHeaderExtension:  {\n\tFBXVersion: 8000\n}\n",
       "line 3: FBX version 8000 is not supported (kin reads versions 5000, "
       "5800 and 6000 to 7700)"},
      {"VersionTooOld", "; FBX 4.8.0 project file\n",
       "line 1: FBX version 4800 is not supported (kin reads versions 5000, "
       "5800 and 6000 to 7700)"},
      {"VersionBetweenTheFives", "; FBX 5.5.0 project file\n",
       "line 1: FBX version 5500 is not supported (kin reads versions 5000, "
       "5800 and 6000 to 7700)"},
  };
  for (const ErrorCase& error : cases) {
    SCOPED_TRACE(error.name);
    // ParseError yields the message of a parse expected to fail.
    EXPECT_EQ(ParseError(error.text), error.expected);
  }
  // Exactly kMaxNodeDepth levels still parse, so the depth limit is inclusive.
  EXPECT_NE(MustParse(Nested(kMaxNodeDepth)), nullptr);
}

// `integers` picks Integers over Numbers, and `most` is the cap passed to it.
struct DecodeErrorCase {
  const char* name;
  std::string text;  // the node "A" on line 2
  bool integers;
  size_t most;
  std::string expected;
};

// These texts parse; the errors arise only when the array or list is decoded, and they name the
// node's line. Element and value indices are 0-based ("1,x" fails at element 1).
// CountBeyondItsText raises `most` to 100000 so that the check of the declared count against the
// array's text length fails, not the caller's cap. Reals print as 1.5 in array messages and as
// 2.500000 in list messages.
TEST(AsciiDocument, ArraysThatDoNotDecodeSayWhy) {
  const std::vector<DecodeErrorCase> cases = {
      {"Fewer", "A: *3 {\n a: 1,2\n}\n", false, kMost,
       "line 2: node 'A': its array holds 2 elements, but declares 3"},
      {"More", "A: *1 {\n a: 1,2\n}\n", false, kMost,
       "line 2: node 'A': its array holds more than the 1 elements it "
       "declares"},
      {"NotANumber", "A: *2 {\n a: 1,x\n}\n", false, kMost,
       "line 2: node 'A': element 1 of its array: 'x' is not a number"},
      {"MissingElement", "A: *2 {\n a: 1,\n}\n", false, kMost,
       "line 2: node 'A': element 1 of its array: expected a number, found "
       "'}'"},
      {"NotAnInteger", "A: *2 {\n a: 1.5,2\n}\n", true, kMost,
       "line 2: node 'A': element 0 (1.5) is not an integer"},
      {"TooManyForTheCaller", "A: *3 {\n a: 1,2,3\n}\n", false, 2,
       "line 2: node 'A': its array of 3 elements is more than the 2 allowed "
       "here"},
      {"CountBeyondItsText", "A: *1000 {\n a: 1\n}\n", false, 100000,
       "line 2: node 'A': its array declares 1000 elements, more than its 2 "
       "bytes of text can hold"},
      {"WordInAList", "A: 0,1,U,s\n", false, kMost,
       "line 2: node 'A': value 2 is the word 'U', not a number"},
      {"StringInAList", "A: 0,\"x\"\n", false, kMost,
       "line 2: node 'A': value 1 is the string 'x', not a number"},
      {"RealInAnIntegerList", "A: 0,2.5\n", true, kMost,
       "line 2: node 'A': value 1 (2.500000) is not an integer"},
      {"BadArrayName", "A: *1 {\n b: 1\n}\n", false, kMost,
       "line 2: node 'A': element 0 of its array: 'b' is not a number"},
  };
  for (const DecodeErrorCase& error : cases) {
    SCOPED_TRACE(error.name);
    auto document = MustParse(kFirstLine + error.text);
    if (document == nullptr) continue;
    // Each text defines A first, so it is the node decoded.
    const Node& node = *document->root().Child("A");
    const std::string message =
        error.integers ? document->Integers(node, 0, error.most).error().message
                       : document->Numbers(node, 0, error.most).error().message;
    EXPECT_EQ(message, error.expected);
  }
}

// Binary input needs all 23 bytes of the magic, including its zero bytes, so the string is built
// with an explicit length. Text may start with a byte order mark, blank lines and spaces before
// ";FBX", or with the exact name FBXHeaderExtension and an optional space before ':'. Another
// leading comment, a longer name, JSON or another binary magic is refused.
TEST(Detection, BinaryMagicOrAnFbxStartOfText) {
  EXPECT_TRUE(LooksLikeFbx(std::string("Kaydara FBX Binary  \0\x1a\0", 23)));
  EXPECT_TRUE(LooksLikeFbx("; FBX 7.4.0 project file\n"));
  EXPECT_TRUE(LooksLikeFbx("\xEF\xBB\xBF\r\n  ;FBX 6.1.0 project file"));
  EXPECT_TRUE(LooksLikeFbx("\n\nFBXHeaderExtension:  {\n"));
  EXPECT_TRUE(LooksLikeFbx("FBXHeaderExtension :{"));
  EXPECT_FALSE(LooksLikeFbx(""));
  EXPECT_FALSE(LooksLikeFbx("Kaydara FBX Binary"));  // cut before the zero
  EXPECT_FALSE(LooksLikeFbx("; a comment\nFBXHeaderExtension: {"));
  EXPECT_FALSE(LooksLikeFbx("FBXHeaderExtensionX: {"));
  EXPECT_FALSE(LooksLikeFbx("{\"asset\": {\"version\": \"2.0\"}}"));
  EXPECT_FALSE(LooksLikeFbx("glTF\x02\0\0\0"));
}

}  // namespace
}  // namespace kin::host::fbx
