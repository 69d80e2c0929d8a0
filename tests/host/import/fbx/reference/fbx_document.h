// The node tree of an FBX file, binary or ASCII, as the tests' reference
// reading sees it: every record is a name, a list of values and a list of
// child records, the same in both encodings, so that what sits above reads
// FBX 6.x and 7.x files alike.
//
// Binary files: the 27-byte header ("Kaydara FBX Binary  ", 0x1a 0x00, the
// version as a little-endian 32-bit number), then records of end offset,
// value count, value bytes, name length (one byte), name, values and
// children up to the end offset; a record of zeros ends a list. Offsets and
// counts are 32-bit up to version 7400 and 64-bit from 7500 on. Values carry
// a type letter: C (one byte), Y, I, L (16/32/64-bit integers), F, D
// (floats), S, R (text, raw bytes) and f, d, i, l, b arrays (count,
// encoding 0 plain or 1 zlib-deflated, stored length).
//
// ASCII files: `Name: value, value, ... { children }`, `;` starts a comment,
// texts are in double quotes, bare words that are not numbers are letters
// (the `T` of `Shading: T`, the key letters of FBX 6.x curves), a value list
// goes on over line breaks while a line ends or starts with a comma (and a
// record with nothing after its colon takes the next line when it starts
// with a number and no colon follows: Blender's 6.1 `Key:` lists), and
// FBX 7.x writes arrays as `Name: *N { a: v,v,... }`.
//
// This reader is for the tests: it is correct on the shared samples and on
// files the tests write, and throws std::runtime_error (saying where) on
// anything it does not understand; it is no hardened parser.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_DOCUMENT_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_DOCUMENT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace fbx_reference {

// One value of a record.
struct Value {
  enum class Kind { kInteger, kReal, kText, kArray };
  Kind kind = Kind::kInteger;
  int64_t integer = 0;  // kInteger (binary C, Y, I, L; ASCII integers)
  double real = 0;      // kReal; also kInteger's value as a double
  std::string text;     // kText; a binary C value also as its character
  // kArray: every element as a double, and as an integer where the array
  // holds integers (binary i, l, b; ASCII arrays of integers only).
  std::vector<double> reals;
  std::vector<int64_t> integers;
  bool integerArray = false;
  // Binary f arrays: the elements' own bits, for data that FBX keeps as
  // 32-bit words (curve key attributes).
  std::vector<uint32_t> floatBits;

  double Number() const;  // kInteger or kReal; throws otherwise
};

struct Node {
  std::string name;
  std::vector<Value> values;
  std::vector<Node> children;

  // The first child called `name`, or nullptr.
  const Node* Child(const std::string& name) const;
  // The value at `index` as a number or text; throws (naming the record)
  // when there is none of that kind.
  double NumberAt(size_t index) const;
  int64_t IntegerAt(size_t index) const;
  const std::string& TextAt(size_t index) const;
  // The value at `index` as an array (or the number values from `index` on
  // when the record lists its numbers one by one, as FBX 6.x does).
  std::vector<double> RealsFrom(size_t index) const;
  std::vector<int64_t> IntegersFrom(size_t index) const;
};

struct Document {
  int version = 0;  // 6100, 7400, ...
  bool binary = false;
  std::vector<Node> top;  // the top-level records

  const Node* Top(const std::string& name) const;
};

// Reads the FBX file `bytes`, binary or ASCII. Throws std::runtime_error
// naming `what` (the file) and the byte offset or line on damage.
Document ReadDocument(const std::string& bytes, const std::string& what);

}  // namespace fbx_reference

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_DOCUMENT_H_
