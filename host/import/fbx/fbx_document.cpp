/*
 * Implements the document's parse entry points, the accessors of its nodes and values, and helpers
 * for versions, file sniffing and object names. `Parse` keeps the bytes inside the document, picks
 * the binary or ASCII parser by the magic prefix, and turns any exception into an error result;
 * `Load` reads the file under the same size cap and hands the bytes to `Parse`. `Numbers` and
 * `Integers` share one template that decodes either a single array value or a node's trailing run
 * of number values. Each value accessor checks the type tag before reading the union.
 */
#include "host/import/fbx/fbx_document.h"

#include <cmath>
#include <limits>

#include "base/whole_file.h"
#include "host/import/fbx/array_decoding.h"
#include "host/import/fbx/ascii_parser.h"
#include "host/import/fbx/binary_parser.h"
#include "host/import/fbx/byte_order.h"
#include "host/import/fbx/document_access.h"
#include "host/import/fbx/parse_messages.h"

namespace kin::host::fbx {

namespace {

using detail::Access;

// A document costs about 32 bytes a node and 16 a value beside its bytes.
static_assert(sizeof(Value) <= 16 && sizeof(Node) <= 32,
              "values and nodes stay small");

// Files of this size or more are refused: offsets and lines fit 32 bits.
constexpr uint64_t kLargestFile = uint64_t{1} << 32;

// Used both by `Parse` and as `ReadWholeFile`'s size error in `Load`, so either path words the
// refusal the same way.
Error TooLarge(uint64_t size) {
  return InvalidInput("the file is " + ByteSize(size) +
                      "; kin reads FBX files under 4 GiB");
}

// Only called for values that failed `IsNumber`, so the numeric types reach the default case only
// in principle.
std::string DescribeValue(const Value& value) {
  switch (value.type()) {
    case Value::Type::kString:
      return "the string " + Quoted(value.AsText());
    case Value::Type::kRaw:
      return "raw data";
    case Value::Type::kWord:
      return "the word " + Quoted(value.AsText());
    case Value::Type::kArray:
      return "an array";
    default:
      return "a number";
  }
}

}  // namespace

double Value::AsDouble() const {
  switch (type_) {
    case Type::kBool:
    case Type::kInt16:
    case Type::kInt32:
    case Type::kInt64:
      return static_cast<double>(u_.integer);
    case Type::kFloat32:
    case Type::kFloat64:
      return u_.real;
    default:
      return 0.0;
  }
}

int64_t Value::AsInt64() const {
  switch (type_) {
    case Type::kBool:
    case Type::kInt16:
    case Type::kInt32:
    case Type::kInt64:
      return u_.integer;
    case Type::kFloat32:
    case Type::kFloat64: {
      const double real = u_.real;
      if (std::isnan(real)) return 0;
      // 9223372036854775808.0 is 2^63, the first double above the int64 maximum; converting a
      // double at or past it is undefined behaviour in C++, so it is clamped instead.
      if (real >= 9223372036854775808.0) {
        return std::numeric_limits<int64_t>::max();
      }
      // -2^63 is exactly the int64 minimum and is representable, so only reals strictly below it
      // are clamped; -2^63 itself converts exactly.
      if (real < -9223372036854775808.0) {
        return std::numeric_limits<int64_t>::min();
      }
      return static_cast<int64_t>(real);
    }
    default:
      return 0;
  }
}

std::string_view Value::AsText() const {
  if (type_ == Type::kString || type_ == Type::kRaw || type_ == Type::kWord) {
    return {u_.bytes, size_};
  }
  return {};
}

uint64_t Value::ArrayCount() const {
  if (type_ != Type::kArray) return 0;
  // A binary array's data starts with its stated element count in the first four bytes. An ASCII
  // array's text is parsed from its second character while digits last: "*12 {" gives 12.
  if (element_ != 'a') return LoadU32(u_.bytes);
  uint64_t count = 0;
  for (uint32_t i = 1; i < size_ && u_.bytes[i] >= '0' && u_.bytes[i] <= '9';
       ++i) {
    count = count * 10 + static_cast<uint64_t>(u_.bytes[i] - '0');
  }
  return count;
}

// Children are not counted when parsing, so this steps through them one subtree at a time.
size_t Node::ChildCount() const {
  size_t count = 0;
  for (auto it = children().begin(), end = children().end(); it != end; ++it) {
    ++count;
  }
  return count;
}

const Node* Node::Child(std::string_view name) const {
  for (const Node& child : children()) {
    if (child.name() == name) return &child;
  }
  return nullptr;
}

// Only a kString first value can match, so a bare word equal to `title` is passed over.
const Node* Node::Child(std::string_view name, std::string_view title) const {
  for (const Node& child : children()) {
    if (child.name() != name) continue;
    const Value* value = child.value(0);
    if (value != nullptr && value->type() == Value::Type::kString &&
        value->AsText() == title) {
      return &child;
    }
  }
  return nullptr;
}

Result<std::unique_ptr<Document>> Document::Parse(std::string bytes) {
  try {
    // Checked first so that every offset and line the parsers store fits in 32 bits.
    if (bytes.size() >= kLargestFile) return TooLarge(bytes.size());
    std::unique_ptr<Document> document(Access::NewDocument());
    // The bytes move into the document before parsing because names, strings and arrays are views
    // into these kept bytes.
    document->bytes_ = std::move(bytes);
    const std::string& kept = document->bytes_;
    // A file shorter than the magic compares unequal and goes to the ASCII parser.
    const bool binary =
        kept.compare(0, kBinaryMagicStart.size(), kBinaryMagicStart.data(),
                     kBinaryMagicStart.size()) == 0;
    Status status = binary ? ParseBinary(*document) : ParseAscii(*document);
    if (!status) return std::move(status).error();
    return Result<std::unique_ptr<Document>>(std::move(document));
  } catch (...) {
    // Catches anything a parser or an allocation throws, so `Parse` itself never throws.
    return ErrorFromCurrentException();
  }
}

Result<std::unique_ptr<Document>> Document::Load(const std::string& path) {
  try {
    // The largest accepted size is one below `kLargestFile`, matching the refusal in `Parse`.
    Result<std::string> bytes = ReadWholeFile(path, kLargestFile - 1, TooLarge);
    if (!bytes) return std::move(bytes).error();
    return Parse(std::move(bytes).value());
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

std::string Document::Where(const Node& node) const {
  // The root's location is 0, which is neither a real offset nor a line, so it gets its own
  // wording.
  if (&node == &root()) return "the top level";
  return (binary_ ? "byte offset " : "line ") + std::to_string(node.location());
}

namespace {

template <typename T>
Result<std::vector<T>> DecodeList(const Document& document, const Node& node,
                                  size_t valueIndex, size_t maxElements) {
  const auto where = [&] {
    return document.Where(node) + ": node " + Quoted(node.name());
  };
  const auto fail = [&](const std::string& what) {
    return WithContext(where(), InvalidInput(what));
  };
  try {
    const Span<Value> values = node.values();
    // `valueIndex` equal to the value count is allowed and yields an empty list; only indices past
    // it fail.
    if (valueIndex > values.size()) {
      return fail("it has " + std::to_string(values.size()) +
                  " values, none at index " + std::to_string(valueIndex));
    }
    std::vector<T> out;
    // An array value is decoded on its own, with `DecodeArray` enforcing `maxElements`; any values
    // after it are ignored.
    if (valueIndex < values.size() && values[valueIndex].IsArray()) {
      Status status = DecodeArray(values[valueIndex], maxElements,
                                  document.bytes().data(), out);
      if (!status) return WithContext(where(), std::move(status).error());
      return out;
    }
    const size_t count = values.size() - valueIndex;
    // The limit is checked before `reserve`, so a long list in the file cannot force a large
    // allocation.
    if (count > maxElements) {
      return fail("its list of " + std::to_string(count) +
                  " values is more than the " + std::to_string(maxElements) +
                  " allowed here");
    }
    out.reserve(count);
    for (size_t i = valueIndex; i < values.size(); ++i) {
      const Value& value = values[i];
      if (!value.IsNumber()) {
        return fail("value " + std::to_string(i) + " is " +
                    DescribeValue(value) + ", not a number");
      }
      if constexpr (std::is_same_v<T, double>) {
        out.push_back(value.AsDouble());
      } else {
        // Integer types keep `AsInt64`'s exact value; a real is replaced by what `RealToInteger`
        // gives, and refused when it gives nothing.
        int64_t integer = value.AsInt64();
        if ((value.type() == Value::Type::kFloat32 ||
             value.type() == Value::Type::kFloat64) &&
            !RealToInteger(value.AsDouble(), &integer)) {
          return fail("value " + std::to_string(i) + " (" +
                      std::to_string(value.AsDouble()) + ") is not an integer");
        }
        out.push_back(integer);
      }
    }
    return out;
  } catch (...) {
    return WithContext(where(), ErrorFromCurrentException());
  }
}

}  // namespace

// The count is known without decoding: for values ["x", 1, 2, 3] and `valueIndex` 1 it is 3; an
// array gives the count it states, before any inflating.
uint64_t Document::StatedCount(const Node& node, size_t valueIndex) {
  const Span<Value> values = node.values();
  if (valueIndex >= values.size()) return 0;
  if (values[valueIndex].IsArray()) return values[valueIndex].ArrayCount();
  return values.size() - valueIndex;
}

Result<std::vector<double>> Document::Numbers(const Node& node,
                                              size_t valueIndex,
                                              size_t maxElements) const {
  return DecodeList<double>(*this, node, valueIndex, maxElements);
}

Result<std::vector<int64_t>> Document::Integers(const Node& node,
                                                size_t valueIndex,
                                                size_t maxElements) const {
  return DecodeList<int64_t>(*this, node, valueIndex, maxElements);
}

bool IsReadableVersion(int version) {
  // The flat 5.x versions lie below `kMinVersion`, so they are matched one by one before the range
  // test.
  for (const int flat : kFlatVersions) {
    if (version == flat) return true;
  }
  return version >= kMinVersion && version <= kMaxVersion;
}

std::string UnsupportedVersion(int64_t version) {
  std::string known;
  for (const int flat : kFlatVersions) known += std::to_string(flat) + ", ";
  // Turns "5000, 5800, " into "5000, 5800 and ", ready for the range that follows; this needs
  // `kFlatVersions` to be non-empty.
  known.replace(known.size() - 2, 2, " and ");
  return "FBX version " + std::to_string(version) +
         " is not supported (kin reads versions " + known +
         std::to_string(kMinVersion) + " to " + std::to_string(kMaxVersion) +
         ")";
}

bool LooksLikeFbx(std::string_view start) {
  if (start.substr(0, kBinaryMagic.size()) == kBinaryMagic) return true;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (start.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    start.remove_prefix(kByteOrderMark.size());
  }
  size_t i = 0;
  while (i < start.size() && (start[i] == ' ' || start[i] == '\t' ||
                              start[i] == '\r' || start[i] == '\n')) {
    ++i;
  }
  start.remove_prefix(i);
  // "; FBX 7.4.0 project file" matches; spaces or tabs may sit between the semicolon and "FBX".
  if (!start.empty() && start[0] == ';') {
    size_t j = 1;
    while (j < start.size() && (start[j] == ' ' || start[j] == '\t')) ++j;
    return start.substr(j, 3) == "FBX";
  }
  constexpr std::string_view kHeader = "FBXHeaderExtension";
  // "FBXHeaderExtension  :" also matches: blanks may come before the colon.
  if (start.substr(0, kHeader.size()) != kHeader) return false;
  size_t j = kHeader.size();
  while (j < start.size() && (start[j] == ' ' || start[j] == '\t')) ++j;
  return j < start.size() && start[j] == ':';
}

ObjectName SplitObjectName(std::string_view text) {
  constexpr std::string_view kBinarySeparator{"\x00\x01", 2};
  // The binary form is searched first; it puts the name before the separator and the class after
  // it, the reverse of ASCII's "Model::pCube1".
  const size_t binary = text.find(kBinarySeparator);
  if (binary != std::string_view::npos) {
    return {text.substr(binary + 2), text.substr(0, binary)};
  }
  const size_t ascii = text.find("::");
  if (ascii != std::string_view::npos) {
    return {text.substr(0, ascii), text.substr(ascii + 2)};
  }
  // With no separator the whole text is the name and the class is empty.
  return {std::string_view(), text};
}

}  // namespace kin::host::fbx
