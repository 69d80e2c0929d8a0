#include "host/import/fbx/binary_parser.h"

#include <cstdint>
#include <string>
#include <vector>

#include "host/import/fbx/byte_order.h"
#include "host/import/fbx/document_access.h"
#include "host/import/fbx/parse_messages.h"
#include "host/import/fbx/tree_builder.h"

namespace kin::host::fbx {

namespace {

using detail::Access;
using detail::kArrayHeaderSize;

// One list of records being read: the children of `name` (empty for the
// top level), which end at `end`.
struct OpenList {
  std::string_view name;
  uint64_t end;
};

class BinaryParser {
 public:
  BinaryParser(Document& document)
      : document_(document),
        bytes_(Access::BytesOf(document)),
        tree_(Access::NodesOf(document), Access::ValuesOf(document)) {}

  Status Parse() {
    if (bytes_.size() < kBinaryHeaderSize) {
      return Fail(0, "the file is " + ByteSize(bytes_.size()) +
                         ", shorter than the 27-byte binary FBX header");
    }
    if (std::string_view(bytes_.data(), kBinaryMagic.size()) != kBinaryMagic) {
      return Fail(0,
                  "the header does not start with \"Kaydara FBX Binary\" "
                  "followed by two spaces and a zero byte");
    }
    const uint32_t version = LoadU32(bytes_.data() + 23);
    const bool flat = version == kFlatBinaryWord;
    if (!flat && !IsReadableVersion(static_cast<int>(version))) {
      return Fail(23, UnsupportedVersion(version));
    }
    wide_ = version >= 7500;
    headerSize_ = wide_ ? 25 : 13;
    Access::SetFormat(document_, true, static_cast<int>(version));
    Status status = ReadRecords();
    if (!status) return status;
    tree_.Finish();
    return flat ? SetFlatVersion() : Status();
  }

 private:
  Status Fail(uint64_t offset, const std::string& what) const {
    return InvalidInput("byte offset " + std::to_string(offset) + ": " + what);
  }
  Status FailAt(uint64_t offset, std::string_view node,
                const std::string& what) const {
    return Fail(offset, "node " + Quoted(node) + ": " + what);
  }

  // A 5.x file's own version, from FBXHeaderExtension/FBXVersion: one of
  // kFlatVersions, or the file is refused.
  Status SetFlatVersion() {
    const std::string word = "the header's version word is " +
                             std::to_string(kFlatBinaryWord) +
                             ", as in FBX 5.x binary files";
    std::string known;
    for (const int flat : kFlatVersions) {
      known += (known.empty() ? "" : " and ") + std::to_string(flat);
    }
    const Document& document = document_;
    const Node* header = document.root().Child("FBXHeaderExtension");
    const Node* field = header ? header->Child("FBXVersion") : nullptr;
    if (field == nullptr) {
      return Fail(23, word +
                          ", but the file has no FBXHeaderExtension/"
                          "FBXVersion to say which 5.x version it is (kin "
                          "reads " +
                          known + ")");
    }
    const Value* value = field->value(0);
    if (value == nullptr || !value->IsNumber()) {
      return Fail(field->location(),
                  word +
                      ", but its FBXHeaderExtension/FBXVersion holds no "
                      "number");
    }
    const double stated = value->AsDouble();
    for (const int flat : kFlatVersions) {
      if (stated == flat) {
        Access::SetFormat(document_, true, flat);
        return {};
      }
    }
    return Fail(field->location(),
                word + ", but its FBXHeaderExtension/FBXVersion says " +
                    std::to_string(value->AsInt64()) +
                    ": kin reads FBX 5.x files of versions " + known);
  }

  // Where a list's records must end, for messages.
  std::string Container(const OpenList& list) const {
    if (list.name.data() == nullptr) {
      return "the file (" + ByteSize(bytes_.size()) + ")";
    }
    return "node " + Quoted(list.name) + " (which ends at byte offset " +
           std::to_string(list.end) + ")";
  }

  // Reads every record, depth first, without recursion.
  Status ReadRecords() {
    std::vector<OpenList> lists;
    lists.reserve(kMaxNodeDepth + 1);
    lists.push_back({std::string_view(), bytes_.size()});
    uint64_t pos = kBinaryHeaderSize;
    for (;;) {
      const OpenList& list = lists.back();
      if (pos == list.end && lists.size() > 1) {
        // A list that runs to its parent's end without a null record.
        lists.pop_back();
        tree_.Close();
        continue;
      }
      if (list.end - pos < headerSize_) {
        if (lists.size() == 1) {
          return Fail(pos,
                      "the file ends inside the top-level list: the next "
                      "record header (or the null record that ends the "
                      "list) needs " +
                          ByteSize(headerSize_) + ", but " +
                          ByteSize(list.end - pos) + " remain");
        }
        return Fail(pos, "a record header needs " + ByteSize(headerSize_) +
                             ", but only " + ByteSize(list.end - pos) +
                             " remain in " + Container(list));
      }
      const char* header = bytes_.data() + pos;
      uint64_t endOffset, propertyCount, propertyBytes;
      if (wide_) {
        endOffset = LoadU64(header);
        propertyCount = LoadU64(header + 8);
        propertyBytes = LoadU64(header + 16);
      } else {
        endOffset = LoadU32(header);
        propertyCount = LoadU32(header + 4);
        propertyBytes = LoadU32(header + 8);
      }
      const uint8_t nameLength = static_cast<uint8_t>(header[headerSize_ - 1]);
      if (endOffset == 0) {
        if (propertyCount != 0 || propertyBytes != 0 || nameLength != 0) {
          return Fail(pos,
                      "a record with end offset 0 (the null record that "
                      "ends a list) has other fields that are not zero");
        }
        pos += headerSize_;
        if (lists.size() == 1) return {};  // the footer follows
        if (pos != list.end) {
          return Fail(pos - headerSize_,
                      "the null record that ends the children of " +
                          Quoted(list.name) + " ends at byte offset " +
                          std::to_string(pos) + ", but the node ends at " +
                          std::to_string(list.end));
        }
        lists.pop_back();
        tree_.Close();
        continue;
      }
      if (endOffset > list.end) {
        return Fail(pos, "a record's end offset " + std::to_string(endOffset) +
                             " lies past the end of " + Container(list));
      }
      const uint64_t nameStart = pos + headerSize_;
      if (endOffset < nameStart || endOffset - nameStart < nameLength) {
        return Fail(pos, "a record's end offset " + std::to_string(endOffset) +
                             " lies before the end of its header and " +
                             std::to_string(nameLength) + "-byte name");
      }
      const std::string_view name(bytes_.data() + nameStart, nameLength);
      const uint64_t propertyStart = nameStart + nameLength;
      if (propertyBytes > endOffset - propertyStart) {
        return FailAt(pos, name,
                      "its property list of " + ByteSize(propertyBytes) +
                          " runs past its end offset " +
                          std::to_string(endOffset));
      }
      if (propertyCount > propertyBytes / 2) {
        // Every property takes at least two bytes.
        return FailAt(pos, name,
                      std::to_string(propertyCount) +
                          " properties cannot fit in its property list of " +
                          ByteSize(propertyBytes));
      }
      if (tree_.NextDepth() > kMaxNodeDepth) {
        return FailAt(pos, name,
                      "nodes nest deeper than " +
                          std::to_string(kMaxNodeDepth) + " levels");
      }
      tree_.AddNode(name, static_cast<uint32_t>(pos));
      const uint64_t propertyEnd = propertyStart + propertyBytes;
      Status status =
          ReadProperties(pos, name, propertyStart, propertyEnd, propertyCount);
      if (!status) return status;
      if (propertyEnd < endOffset) {
        tree_.OpenLast();
        lists.push_back({name, endOffset});
      }
      pos = propertyEnd < endOffset ? propertyEnd : endOffset;
    }
  }

  Status ReadProperties(uint64_t record, std::string_view name, uint64_t pos,
                        uint64_t end, uint64_t count) {
    const uint64_t start = pos;
    for (uint64_t i = 0; i < count; ++i) {
      if (pos == end) {
        return FailAt(record, name,
                      "its property list of " + ByteSize(end - start) +
                          " ends after " + std::to_string(i) + " of its " +
                          std::to_string(count) + " properties");
      }
      const char type = bytes_[pos];
      Status status = ReadProperty(record, name, type, pos + 1, end, &pos);
      if (!status) return status;
    }
    if (pos != end) {
      return FailAt(record, name,
                    "its " + std::to_string(count) +
                        " properties end at byte "
                        "offset " +
                        std::to_string(pos) +
                        ", but its property "
                        "list length says " +
                        std::to_string(end));
    }
    return {};
  }

  // Reads the data of a property of type `type` at `pos` (before `end`),
  // adds the value and sets `*next` past it.
  Status ReadProperty(uint64_t record, std::string_view name, char type,
                      uint64_t pos, uint64_t end, uint64_t* next) {
    const char* data = bytes_.data() + pos;
    const uint64_t left = end - pos;
    auto tooShort = [&](uint64_t needed) {
      return FailAt(record, name,
                    std::string("a property of type '") + type + "' needs " +
                        ByteSize(needed) + " at byte offset " +
                        std::to_string(pos) + ", but its property list has " +
                        ByteSize(left) + " left");
    };
    uint64_t size = 0;
    switch (type) {
      case 'C': {
        size = 1;
        if (left < size) return tooShort(size);
        const auto byte = static_cast<uint8_t>(*data);
        tree_.AddValue(byte <= 1 ? Access::Integer(Value::Type::kBool, byte)
                                 : Access::Text(Value::Type::kWord, data, 1));
        break;
      }
      case 'Y':
        size = 2;
        if (left < size) return tooShort(size);
        tree_.AddValue(
            Access::Integer(Value::Type::kInt16, LoadValue<int16_t>(data)));
        break;
      case 'I':
        size = 4;
        if (left < size) return tooShort(size);
        tree_.AddValue(
            Access::Integer(Value::Type::kInt32, LoadValue<int32_t>(data)));
        break;
      case 'L':
        size = 8;
        if (left < size) return tooShort(size);
        tree_.AddValue(
            Access::Integer(Value::Type::kInt64, LoadValue<int64_t>(data)));
        break;
      case 'F':
        size = 4;
        if (left < size) return tooShort(size);
        tree_.AddValue(
            Access::Real(Value::Type::kFloat32, LoadValue<float>(data)));
        break;
      case 'D':
        size = 8;
        if (left < size) return tooShort(size);
        tree_.AddValue(
            Access::Real(Value::Type::kFloat64, LoadValue<double>(data)));
        break;
      case 'S':
      case 'R': {
        if (left < 4) return tooShort(4);
        const uint32_t length = LoadU32(data);
        if (length > left - 4) {
          return FailAt(record, name,
                        std::string(type == 'S' ? "a string" : "raw data") +
                            " of " + ByteSize(length) + " at byte offset " +
                            std::to_string(pos) +
                            " runs past its property list (" +
                            ByteSize(left - 4) + " left)");
        }
        size = 4 + uint64_t{length};
        tree_.AddValue(
            Access::Text(type == 'S' ? Value::Type::kString : Value::Type::kRaw,
                         data + 4, length));
        break;
      }
      case 'b':
      case 'i':
      case 'l':
      case 'f':
      case 'd': {
        Status status = ReadArray(record, name, type, pos, left, &size);
        if (!status) return status;
        break;
      }
      default:
        return FailAt(
            record, name,
            "unknown property type " +
                Found(bytes_.data() + pos - 1, bytes_.data() + bytes_.size()) +
                " at byte offset " + std::to_string(pos - 1));
    }
    *next = pos + size;
    return {};
  }

  Status ReadArray(uint64_t record, std::string_view name, char element,
                   uint64_t pos, uint64_t left, uint64_t* size) {
    const char* header = bytes_.data() + pos;
    if (left < kArrayHeaderSize) {
      return FailAt(record, name,
                    "an array's 12-byte header at byte offset " +
                        std::to_string(pos) + " runs past its property list (" +
                        ByteSize(left) + " left)");
    }
    const uint64_t count = LoadU32(header);
    const uint32_t encoding = LoadU32(header + 4);
    const uint64_t dataSize = LoadU32(header + 8);
    const uint64_t elementSize = element == 'b'   ? 1
                                 : element == 'i' ? 4
                                 : element == 'f' ? 4
                                                  : 8;
    const uint64_t decodedSize = count * elementSize;
    const std::string what = "array of " + std::to_string(count) + " " +
                             ElementTypeName(element) + " elements";
    if (dataSize > left - kArrayHeaderSize) {
      return FailAt(record, name,
                    "the data of an " + what + " (" + ByteSize(dataSize) +
                        " at byte offset " +
                        std::to_string(pos + kArrayHeaderSize) +
                        ") runs past its property list (" +
                        ByteSize(left - kArrayHeaderSize) + " left)");
    }
    if (encoding == 0) {
      if (decodedSize != dataSize) {
        return FailAt(record, name,
                      what + " needs " + ByteSize(decodedSize) +
                          ", but its data is " + ByteSize(dataSize));
      }
    } else if (encoding == 1) {
      if (decodedSize > dataSize * kMostInflatedPerByte) {
        return FailAt(record, name,
                      what + " needs " + ByteSize(decodedSize) +
                          ", but its compressed data is " + ByteSize(dataSize));
      }
    } else {
      return FailAt(record, name,
                    what + " has encoding " + std::to_string(encoding) +
                        " (0 raw and 1 zlib are known)");
    }
    tree_.AddValue(Access::BinaryArray(element, static_cast<uint8_t>(encoding),
                                       header,
                                       static_cast<uint32_t>(dataSize)));
    *size = kArrayHeaderSize + dataSize;
    return {};
  }

  Document& document_;
  const std::string& bytes_;
  TreeBuilder tree_;
  bool wide_ = false;
  uint64_t headerSize_ = 13;
};

}  // namespace

Status ParseBinary(Document& document) {
  return BinaryParser(document).Parse();
}

}  // namespace kin::host::fbx
