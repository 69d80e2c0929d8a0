// An FBX file as a tree of nodes, binary or ASCII, before any meaning is
// given to it.
//
// FBX stores everything as nodes: a name, a list of values and child
// nodes. The binary format (versions 5000 to 7700, 32-bit record offsets
// below 7500 and 64-bit from 7500 on, arrays raw or zlib-deflated) and the
// ASCII format (5.x to 7.x) both parse into the same `Document`, so the
// scene reader above rarely asks which it was given (see `Value` for the
// few differences that remain).
//
// The document keeps the file's bytes and refers into them: names and
// strings are views of the bytes, and arrays are only located while
// parsing, never decoded; an array is decoded (inflated, converted) when a
// caller asks for it, so a file's large mesh arrays cost nothing unless
// read. Every count, offset, length, nesting depth and decoded size is
// checked before use: a damaged or hostile file gives an error naming the
// byte offset (binary) or line (ASCII) and what was expected, never a read
// out of bounds or an allocation the file merely claims it needs.
//
// The nodes sit in one flat list in file order (each node followed by all
// the nodes below it), and the values in another; a `Node` or `Value`
// reference stays valid as long as its `Document`.
#ifndef KIN_HOST_IMPORT_FBX_FBX_DOCUMENT_H_
#define KIN_HOST_IMPORT_FBX_FBX_DOCUMENT_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kin::host::fbx {

// The deepest nesting of nodes accepted (a top-level node is at depth 1):
// real files nest about a dozen.
inline constexpr int kMaxNodeDepth = 64;
// The versions read, in the file's own numbering (7400 for "7.4"): 6000
// to 7700, and the FBX 5.x versions 5000 and 5800, whose files hold their
// models flat at the top level (fbx_flat_objects.cpp).
inline constexpr int kMinVersion = 6000;
inline constexpr int kMaxVersion = 7700;
inline constexpr int kFlatVersions[] = {5000, 5800};
// Binary FBX 5.x files write this in the header's version word, and their
// own version in FBXHeaderExtension/FBXVersion.
inline constexpr int kFlatBinaryWord = 3000;

// Whether kin reads files of FBX version `version`.
bool IsReadableVersion(int version);
// Whether files of `version` hold their models flat (FBX 5.x).
inline bool IsFlatVersion(int version) { return version < kMinVersion; }
// "FBX version 8000 is not supported (kin reads versions 5000, 5800 and
// 6000 to 7700)", for `version`.
std::string UnsupportedVersion(int64_t version);

// Whether `start` (the first bytes of a file; 64 are plenty) is FBX: the
// binary magic "Kaydara FBX Binary  \0", or text whose first non-blank
// content (after a UTF-8 byte order mark) is a "; FBX" comment or an
// `FBXHeaderExtension:` node.
bool LooksLikeFbx(std::string_view start);

// An object's class and name as FBX writes them in one string:
// "Model::pCube1" (ASCII) or "pCube1\x00\x01Model" (binary).
struct ObjectName {
  std::string_view className;  // "Model"; empty when the text has none
  std::string_view name;       // "pCube1"; the whole text when no class
};
ObjectName SplitObjectName(std::string_view text);

namespace detail {
struct Access;  // the parsers' way in (document_access.h)
}

// A read-only view of consecutive elements.
template <typename T>
class Span {
 public:
  Span() = default;
  Span(const T* data, size_t size) : data_(data), size_(size) {}
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Only for `i < size()`.
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  const T* data_ = nullptr;
  size_t size_ = 0;
};

// One value of a node.
//  - binary: the record's typed properties (C Y I L F D S R and the arrays
//    b i l f d);
//  - ASCII: numbers, quoted strings, bare words (`T`, `Y`, `n`, `L`,
//    `U` ...: 6.x key flags), and `*N { a: ... }` arrays (7.x).
// A 6.x list written as plain comma-separated numbers (`Vertices: 1,2,3`,
// `Key: 0,1.5,L,...`; in 6.x binary files one property per item) is a
// node with one value per item: use `Document::Numbers` to read either
// form as a list.
//
// Where binary and ASCII differ:
//  - a binary C property is a bool when its byte is 0 or 1; any other byte
//    (6.x key flags and `Shading: T`, which binary files store as the
//    letter) is a one-letter `kWord`, as the ASCII file writes it;
//  - object names: see `SplitObjectName`;
//  - ASCII files write integers without a point and keep them exact
//    (`kInt64`), reals as `kFloat64`; binary files say the type.
class Value {
 public:
  enum class Type : uint8_t {
    kBool,     // C holding 0 or 1
    kInt16,    // Y
    kInt32,    // I
    kInt64,    // L, and ASCII integers
    kFloat32,  // F
    kFloat64,  // D, and ASCII reals (nan and inf forms included)
    kString,   // S, and ASCII "quoted" strings (as written: no escapes)
    kRaw,      // R
    kWord,     // ASCII bare word; binary C holding neither 0 nor 1
    kArray,    // binary b i l f d, ASCII *N { a: ... }
  };
  Type type() const { return type_; }
  bool IsNumber() const { return type_ <= Type::kFloat64; }
  bool IsArray() const { return type_ == Type::kArray; }
  // The number as a double; 0 when not a number.
  double AsDouble() const;
  // The number as an int64: reals truncated toward zero and clamped to
  // the int64 range (NaN gives 0); 0 when not a number.
  int64_t AsInt64() const;
  // The text of a kString, kRaw or kWord (raw bytes, not checked as
  // UTF-8); empty for any other type.
  std::string_view AsText() const;
  // Arrays: how many elements the file says the array holds, whatever
  // their type; 0 when not an array.
  uint64_t ArrayCount() const;
  // Arrays: the element type as the binary format names it ('b' bool,
  // 'i' int32, 'l' int64, 'f' float32, 'd' float64), or 'a' for an ASCII
  // array (numbers as written); 0 when not an array.
  char ArrayElement() const { return IsArray() ? element_ : 0; }

 private:
  friend struct detail::Access;
  union {
    int64_t integer;
    double real;
    const char* bytes;  // string, word, array data (see document_access.h)
  } u_ = {0};
  uint32_t size_ = 0;  // text length; array data length
  Type type_ = Type::kInt64;
  char element_ = 0;      // arrays: b i l f d or a
  uint8_t encoding_ = 0;  // binary arrays: 0 raw, 1 zlib
};

class NodeChildren;

class Node {
 public:
  // The name (empty for the root); raw bytes.
  std::string_view name() const { return {name_, nameLength_}; }
  Span<Value> values() const { return {values_, valueCount_}; }
  // Value `i`, or null when the node has no value `i`.
  const Value* value(size_t i) const {
    return i < valueCount_ ? values_ + i : nullptr;
  }
  // The children in file order: `for (const Node& child : node.children())`.
  NodeChildren children() const;
  // How many children the node has (walks them).
  size_t ChildCount() const;
  // The first child named `name`, or null.
  const Node* Child(std::string_view name) const;
  // The first child named `name` whose first value is the string `title`
  // (`Channel: "T"`, `Take: "Walk"`), or null.
  const Node* Child(std::string_view name, std::string_view title) const;
  // Where the node starts: a byte offset (binary) or a 1-based line
  // (ASCII); 0 for the root. `Document::Where` words it for messages.
  uint64_t location() const { return location_; }

 private:
  friend struct detail::Access;
  friend class NodeChildren;
  const char* name_ = "";
  const Value* values_ = nullptr;
  uint32_t nameLength_ = 0;
  uint32_t valueCount_ = 0;
  uint32_t subtreeSize_ = 1;  // this node and every node below it
  uint32_t location_ = 0;
};

// The children of one node, as a forward range of `const Node&`.
class NodeChildren {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    using pointer = const Node*;
    using reference = const Node&;
    explicit iterator(const Node* node = nullptr) : node_(node) {}
    reference operator*() const { return *node_; }
    pointer operator->() const { return node_; }
    iterator& operator++() {
      node_ += node_->subtreeSize_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const {
      return node_ == other.node_;
    }
    bool operator!=(const iterator& other) const {
      return node_ != other.node_;
    }

   private:
    const Node* node_;
  };
  explicit NodeChildren(const Node& parent)
      : begin_(&parent + 1), end_(&parent + parent.subtreeSize_) {}
  iterator begin() const { return iterator(begin_); }
  iterator end() const { return iterator(end_); }
  bool empty() const { return begin_ == end_; }

 private:
  const Node* begin_;
  const Node* end_;
};

inline NodeChildren Node::children() const { return NodeChildren(*this); }

class Document {
 public:
  // Parses `bytes` (the whole file), which the document keeps: binary when
  // it starts with "Kaydara FBX Binary", ASCII otherwise. Fails with
  // invalid input naming the offset or line and what is wrong (a version
  // kin does not read (`IsReadableVersion`), an ASCII file that states no
  // version, 4 GiB or more); never throws.
  static Result<std::unique_ptr<Document>> Parse(std::string bytes);
  // Reads and parses the file at `path`: I/O errors (missing, not a
  // regular file, unreadable) as I/O, the rest as above. Messages do not
  // repeat the path.
  static Result<std::unique_ptr<Document>> Load(const std::string& path);

  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  bool binary() const { return binary_; }
  // The version: from the binary header (7400 for "7.4"; from
  // FBXHeaderExtension's FBXVersion where the header says 3000, as in 5.x
  // files), or for ASCII from FBXHeaderExtension's FBXVersion, else the
  // "; FBX 7.4.0 project file" comment.
  int version() const { return version_; }
  // The top-level nodes (FBXHeaderExtension, GlobalSettings, Objects,
  // Connections, Takes ...), as children of an unnamed root.
  const Node& root() const { return nodes_.front(); }
  // Every node, the root first, each followed by the nodes below it.
  Span<Node> nodes() const { return {nodes_.data(), nodes_.size()}; }
  // The file's bytes.
  std::string_view bytes() const { return bytes_; }

  // "byte offset 1234" or "line 56", for messages.
  std::string Where(const Node& node) const;

  // An array value (or a node's list of number values from `valueIndex`
  // to its last value, for 6.x lists; empty when `valueIndex` equals the
  // value count) decoded to doubles / int64s. Fails with invalid input
  // when `valueIndex` is past the node's values, a value or element is not
  // a number (`Integers`: not an integral number in the int64 range), an
  // array's inflated size differs from its count, its zlib stream ends
  // before its data does (bytes after the stream: the message says where),
  // or the list would pass `maxElements` (checked before anything is
  // allocated); the message names the node and where it is.
  Result<std::vector<double>> Numbers(const Node& node, size_t valueIndex,
                                      size_t maxElements) const;
  Result<std::vector<int64_t>> Integers(const Node& node, size_t valueIndex,
                                        size_t maxElements) const;
  // How many numbers `Numbers` and `Integers` give for `node` from
  // `valueIndex` when they succeed: the count an array states (known
  // before it is inflated), else the values from `valueIndex` on; 0 when
  // `valueIndex` is past the node's values.
  static uint64_t StatedCount(const Node& node, size_t valueIndex);

 private:
  friend struct detail::Access;
  Document() = default;
  std::string bytes_;
  std::vector<Node> nodes_;
  std::vector<Value> values_;
  bool binary_ = false;
  int version_ = 0;
};

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_FBX_DOCUMENT_H_
