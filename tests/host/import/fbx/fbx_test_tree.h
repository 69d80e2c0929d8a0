// FBX files built in the tests: a tree of nodes described once and written
// out as ASCII (6.x or 7.x text) or binary (node records after the
// 27-byte header, 32-bit offsets before version 7500 and 64-bit from it),
// by this writer alone, with no code of the reader under test.
//
// A value is what the file would hold: an integer (I in binary), a long
// (L), a double (D), a string (S), an object's class and name (binary
// "name\0\1Class", ASCII "Class::name"), a bare word (binary C, one
// letter), an array of longs (l), doubles (d) or key attribute data (f:
// numbers, and packed words that binary files store as a float's bits and
// ASCII files as integers), or an array stored deflated as given
// (`Packed`).
#ifndef KIN_TESTS_HOST_IMPORT_FBX_FBX_TEST_TREE_H_
#define KIN_TESTS_HOST_IMPORT_FBX_FBX_TEST_TREE_H_

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kin::host::fbx_test {

struct Int {
  int32_t v;
};
struct Long {
  int64_t v;
};
struct Real {
  double v;
};
struct Text {
  std::string v;
};
struct ObjectName {
  std::string className;
  std::string name;
};
struct Word {
  char v;
};
struct Longs {
  std::vector<int64_t> v;
};
struct Reals {
  std::vector<double> v;
};
// One KeyAttrDataFloat element: a float, or a packed 32-bit word.
struct AttrItem {
  bool word = false;
  float number = 0;
  uint32_t bits = 0;
};
struct AttrData {
  std::vector<AttrItem> v;
};
// An array as a binary file stores it deflated: its element type (b i l f
// d), the count it states and its zlib data, as given, whatever they hold.
// An ASCII file writes the count it states and one element, 0.
struct Packed {
  char type = 'd';
  uint32_t count = 0;
  std::string data;
};

using TValue = std::variant<Int, Long, Real, Text, ObjectName, Word, Longs,
                            Reals, AttrData, Packed>;

struct TNode {
  std::string name;
  std::vector<TValue> values;
  std::vector<TNode> children;

  TNode& Add(TNode child) {
    children.push_back(std::move(child));
    return children.back();
  }
};

inline TNode N(std::string name, std::vector<TValue> values = {},
               std::vector<TNode> children = {}) {
  return {std::move(name), std::move(values), std::move(children)};
}

// ---- ASCII.

inline std::string AsciiNumber(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

inline void WriteAscii(const TNode& node, int depth, std::ostringstream* out) {
  const std::string indent(depth, '\t');
  *out << indent << node.name << ": ";
  bool arrayValue = false;
  for (size_t i = 0; i < node.values.size(); ++i) {
    if (i) *out << ", ";
    const TValue& value = node.values[i];
    if (const auto* v = std::get_if<Int>(&value)) *out << v->v;
    if (const auto* v = std::get_if<Long>(&value)) *out << v->v;
    if (const auto* v = std::get_if<Real>(&value)) *out << AsciiNumber(v->v);
    if (const auto* v = std::get_if<Text>(&value)) *out << '"' << v->v << '"';
    if (const auto* v = std::get_if<ObjectName>(&value)) {
      *out << '"' << v->className << "::" << v->name << '"';
    }
    if (const auto* v = std::get_if<Word>(&value)) *out << v->v;
    auto array = [&](size_t count, auto&& each) {
      arrayValue = true;
      *out << '*' << count << " {\n" << indent << "\ta: ";
      for (size_t k = 0; k < count; ++k) {
        if (k) *out << ',';
        each(k);
      }
      *out << '\n' << indent << '}';
    };
    if (const auto* v = std::get_if<Longs>(&value)) {
      array(v->v.size(), [&](size_t k) { *out << v->v[k]; });
    }
    if (const auto* v = std::get_if<Reals>(&value)) {
      array(v->v.size(), [&](size_t k) { *out << AsciiNumber(v->v[k]); });
    }
    if (const auto* v = std::get_if<Packed>(&value)) {
      arrayValue = true;
      *out << '*' << v->count << " {\n"
           << indent << "\ta: 0\n"
           << indent << '}';
    }
    if (const auto* v = std::get_if<AttrData>(&value)) {
      array(v->v.size(), [&](size_t k) {
        // As the files do: each word's bits as an integer, a float's
        // signed.
        if (v->v[k].word) {
          *out << v->v[k].bits;
        } else {
          int32_t bits = 0;
          std::memcpy(&bits, &v->v[k].number, sizeof bits);
          *out << bits;
        }
      });
    }
  }
  if (!node.children.empty()) {
    *out << " {\n";
    for (const TNode& child : node.children) WriteAscii(child, depth + 1, out);
    *out << indent << "}\n";
  } else if (node.values.empty() && !arrayValue) {
    *out << " {\n" << indent << "}\n";
  } else {
    *out << '\n';
  }
}

// The top-level nodes as an ASCII file of `version` (7400, 6100 ...).
inline std::string AsciiFile(const std::vector<TNode>& top, int version) {
  std::ostringstream out;
  out << "; FBX " << version / 1000 << '.' << version / 100 % 10 << '.'
      << version % 100 / 10 << " project file\n";
  for (const TNode& node : top) WriteAscii(node, 0, &out);
  return out.str();
}

// ---- Binary.

inline std::string Little(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

inline std::string BinaryValue(const TValue& value) {
  if (const auto* v = std::get_if<Int>(&value)) {
    return "I" + Little(static_cast<uint32_t>(v->v), 4);
  }
  if (const auto* v = std::get_if<Long>(&value)) {
    return "L" + Little(static_cast<uint64_t>(v->v), 8);
  }
  if (const auto* v = std::get_if<Real>(&value)) {
    uint64_t bits;
    std::memcpy(&bits, &v->v, 8);
    return "D" + Little(bits, 8);
  }
  if (const auto* v = std::get_if<Text>(&value)) {
    return "S" + Little(v->v.size(), 4) + v->v;
  }
  if (const auto* v = std::get_if<ObjectName>(&value)) {
    const std::string text = v->name + std::string("\0\1", 2) + v->className;
    return "S" + Little(text.size(), 4) + text;
  }
  if (const auto* v = std::get_if<Word>(&value)) {
    return std::string("C") + v->v;
  }
  if (const auto* v = std::get_if<Packed>(&value)) {
    return std::string(1, v->type) + Little(v->count, 4) + Little(1, 4) +
           Little(v->data.size(), 4) + v->data;
  }
  std::string elements;
  char type = 0;
  size_t count = 0;
  if (const auto* v = std::get_if<Longs>(&value)) {
    type = 'l';
    count = v->v.size();
    for (int64_t x : v->v) elements += Little(static_cast<uint64_t>(x), 8);
  }
  if (const auto* v = std::get_if<Reals>(&value)) {
    type = 'd';
    count = v->v.size();
    for (double x : v->v) {
      uint64_t bits;
      std::memcpy(&bits, &x, 8);
      elements += Little(bits, 8);
    }
  }
  if (const auto* v = std::get_if<AttrData>(&value)) {
    type = 'f';
    count = v->v.size();
    for (const AttrItem& item : v->v) {
      uint32_t bits = item.bits;
      if (!item.word) std::memcpy(&bits, &item.number, 4);
      elements += Little(bits, 4);
    }
  }
  // Stored raw (encoding 0).
  return std::string(1, type) + Little(count, 4) + Little(0, 4) +
         Little(elements.size(), 4) + elements;
}

inline std::string BinaryRecord(const TNode& node, uint64_t offset, bool wide) {
  const int width = wide ? 8 : 4;
  std::string values;
  for (const TValue& value : node.values) values += BinaryValue(value);
  const uint64_t head = 3 * width + 1 + node.name.size();
  std::string children;
  for (const TNode& child : node.children) {
    children += BinaryRecord(
        child, offset + head + values.size() + children.size(), wide);
  }
  if (!node.children.empty()) children += std::string(3 * width + 1, '\0');
  const uint64_t end = offset + head + values.size() + children.size();
  return Little(end, width) + Little(node.values.size(), width) +
         Little(values.size(), width) + static_cast<char>(node.name.size()) +
         node.name + values + children;
}

// The top-level nodes as a binary file of `version`.
inline std::string BinaryFile(const std::vector<TNode>& top, uint32_t version) {
  const bool wide = version >= 7500;
  std::string file("Kaydara FBX Binary  \0\x1a\0", 23);
  file += Little(version, 4);
  for (const TNode& node : top) file += BinaryRecord(node, file.size(), wide);
  file += std::string(wide ? 25 : 13, '\0');
  return file;
}

}  // namespace kin::host::fbx_test

#endif  // KIN_TESTS_HOST_IMPORT_FBX_FBX_TEST_TREE_H_
