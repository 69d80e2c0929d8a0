#include "fbx_document.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "zlib.h"

namespace fbx_reference {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& why) {
  throw std::runtime_error("fbx reference: " + what + ": " + why);
}

// ---- Binary.

class BinaryReader {
 public:
  BinaryReader(const std::string& bytes, const std::string& what)
      : data_(bytes), what_(what) {}

  Document Read() {
    Document document;
    document.binary = true;
    document.version = static_cast<int>(Unsigned(23, 4));
    wide_ = document.version >= 7500;
    List(27, data_.size(), 0, &document.top);
    return document;
  }

 private:
  uint64_t Unsigned(uint64_t at, int bytes) const {
    if (at > data_.size() || data_.size() - at < static_cast<uint64_t>(bytes)) {
      Damaged(at, "a number runs past the end of the file");
    }
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      value = (value << 8) | static_cast<unsigned char>(data_[at + i]);
    }
    return value;
  }

  [[noreturn]] void Damaged(uint64_t at, const std::string& why) const {
    Fail(what_, "byte " + std::to_string(at) + ": " + why);
  }

  // The records from `at` up to `end` or an end mark.
  void List(uint64_t at, uint64_t end, int depth, std::vector<Node>* nodes) {
    if (depth > 64) Damaged(at, "records nested more than 64 deep");
    const uint64_t width = wide_ ? 8 : 4;
    while (at < end && end - at >= 3 * width + 1) {
      const uint64_t recordEnd = Unsigned(at, static_cast<int>(width));
      const uint64_t count = Unsigned(at + width, static_cast<int>(width));
      const uint64_t length = Unsigned(at + 2 * width, static_cast<int>(width));
      const uint64_t nameLength = Unsigned(at + 3 * width, 1);
      if (recordEnd == 0 && count == 0 && length == 0 && nameLength == 0) {
        return;  // the end mark
      }
      const uint64_t nameAt = at + 3 * width + 1;
      if (recordEnd <= at || recordEnd > end || nameAt > recordEnd ||
          recordEnd - nameAt < nameLength ||
          recordEnd - nameAt - nameLength < length) {
        Damaged(at, "a record's lengths do not fit inside it");
      }
      Node node;
      node.name = data_.substr(nameAt, nameLength);
      uint64_t value = nameAt + nameLength;
      const uint64_t valuesEnd = value + length;
      for (uint64_t i = 0; i < count; ++i) {
        node.values.emplace_back();
        ReadValue(&value, valuesEnd, &node.values.back());
      }
      if (value != valuesEnd) Damaged(value, "values shorter than stated");
      List(valuesEnd, recordEnd, depth + 1, &node.children);
      nodes->push_back(std::move(node));
      at = recordEnd;
    }
  }

  void Need(uint64_t at, uint64_t size, uint64_t end) const {
    if (at > end || end - at < size)
      Damaged(at, "a value runs past its record");
  }

  void ReadValue(uint64_t* at, uint64_t end, Value* value) {
    Need(*at, 1, end);
    const char type = data_[*at];
    const uint64_t start = *at + 1;
    switch (type) {
      case 'C':
      case 'Y':
      case 'I':
      case 'L': {
        const int bytes = type == 'C'   ? 1
                          : type == 'Y' ? 2
                          : type == 'I' ? 4
                                        : 8;
        Need(start, bytes, end);
        const uint64_t bits = Unsigned(start, bytes);
        value->kind = Value::Kind::kInteger;
        value->integer = bytes == 1   ? static_cast<int64_t>(bits)
                         : bytes == 2 ? static_cast<int16_t>(bits)
                         : bytes == 4 ? static_cast<int32_t>(bits)
                                      : static_cast<int64_t>(bits);
        value->real = static_cast<double>(value->integer);
        if (type == 'C') value->text = std::string(1, static_cast<char>(bits));
        *at = start + bytes;
        return;
      }
      case 'F':
      case 'D': {
        const int bytes = type == 'F' ? 4 : 8;
        Need(start, bytes, end);
        const uint64_t bits = Unsigned(start, bytes);
        value->kind = Value::Kind::kReal;
        if (type == 'F') {
          float f;
          const uint32_t low = static_cast<uint32_t>(bits);
          std::memcpy(&f, &low, 4);
          value->real = f;
        } else {
          std::memcpy(&value->real, &bits, 8);
        }
        *at = start + bytes;
        return;
      }
      case 'S':
      case 'R': {
        Need(start, 4, end);
        const uint64_t length = Unsigned(start, 4);
        Need(start + 4, length, end);
        value->kind = Value::Kind::kText;
        value->text = data_.substr(start + 4, length);
        *at = start + 4 + length;
        return;
      }
      case 'f':
      case 'd':
      case 'i':
      case 'l':
      case 'b':
        ReadArray(type, start, end, value);
        *at = start + 12 + Unsigned(start + 8, 4);
        return;
      default:
        Damaged(*at, std::string("unknown value type '") + type + "'");
    }
  }

  void ReadArray(char type, uint64_t start, uint64_t end, Value* value) {
    Need(start, 12, end);
    const uint64_t count = Unsigned(start, 4);
    const uint64_t encoding = Unsigned(start + 4, 4);
    const uint64_t stored = Unsigned(start + 8, 4);
    Need(start + 12, stored, end);
    const int size = type == 'd' || type == 'l'   ? 8
                     : type == 'f' || type == 'i' ? 4
                                                  : 1;
    if (count > (uint64_t{1} << 26)) Damaged(start, "an array of over 2^26");
    std::string raw = data_.substr(start + 12, stored);
    if (encoding == 1) {
      std::string inflated(count * size, '\0');
      uLongf length = static_cast<uLongf>(inflated.size());
      if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                     reinterpret_cast<const Bytef*>(raw.data()),
                     static_cast<uLong>(raw.size())) != Z_OK) {
        Damaged(start, "a deflated array does not inflate");
      }
      inflated.resize(length);
      raw = std::move(inflated);
    } else if (encoding != 0) {
      Damaged(start, "an array encoding other than 0 or 1");
    }
    if (raw.size() != count * size) {
      Damaged(start, "an array's bytes do not match its count");
    }
    value->kind = Value::Kind::kArray;
    value->integerArray = type == 'i' || type == 'l' || type == 'b';
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t bits = 0;
      for (int b = size - 1; b >= 0; --b) {
        bits = (bits << 8) | static_cast<unsigned char>(raw[i * size + b]);
      }
      if (type == 'd') {
        double d;
        std::memcpy(&d, &bits, 8);
        value->reals.push_back(d);
      } else if (type == 'f') {
        const uint32_t low = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &low, 4);
        value->reals.push_back(f);
        value->floatBits.push_back(low);
      } else {
        const int64_t integer =
            size == 8   ? static_cast<int64_t>(bits)
            : size == 4 ? static_cast<int32_t>(static_cast<uint32_t>(bits))
                        : static_cast<int64_t>(bits);
        value->integers.push_back(integer);
        value->reals.push_back(static_cast<double>(integer));
      }
    }
  }

  const std::string& data_;
  const std::string& what_;
  bool wide_ = false;
};

// ---- ASCII.

class AsciiReader {
 public:
  AsciiReader(const std::string& text, const std::string& what)
      : text_(text), what_(what) {}

  Document Read() {
    Document document;
    List(0, &document.top);
    if (at_ < text_.size()) Damaged("a '}' with nothing open");
    document.version = Version(document);
    return document;
  }

 private:
  [[noreturn]] void Damaged(const std::string& why) const {
    size_t line = 1;
    for (size_t i = 0; i < at_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') ++line;
    }
    Fail(what_, "line " + std::to_string(line) + ": " + why);
  }

  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }

  // Skips spaces and tabs (and carriage returns) on the current line.
  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r')) {
      ++at_;
    }
  }

  // Skips blanks, line breaks and comments.
  void SkipSpace() {
    for (;;) {
      SkipBlanks();
      if (Peek() == '\n') {
        ++at_;
      } else if (Peek() == ';') {
        while (!AtEnd() && Peek() != '\n') ++at_;
      } else {
        return;
      }
    }
  }

  void List(int depth, std::vector<Node>* nodes) {
    if (depth > 64) Damaged("records nested more than 64 deep");
    for (;;) {
      SkipSpace();
      if (AtEnd() || Peek() == '}') return;
      Node node;
      while (!AtEnd() && Peek() != ':' && Peek() != '\n' && Peek() != '{' &&
             Peek() != '}') {
        node.name += text_[at_++];
      }
      if (Peek() != ':' || node.name.empty()) {
        Damaged("expected a record name and ':'");
      }
      ++at_;
      Values(depth, &node);
      nodes->push_back(std::move(node));
    }
  }

  // The values after `Name:`, and the children in braces, if any.
  void Values(int depth, Node* node) {
    int64_t arrayCount = -1;
    for (;;) {
      SkipBlanks();
      const char c = Peek();
      if (AtEnd() || c == '\n' || c == ';') {
        // The list goes on when the next line starts with a comma, and a
        // record with nothing after its colon takes a next line that
        // starts with a number not followed by a colon (Blender's `Key:`).
        const size_t mark = at_;
        SkipSpace();
        if (Peek() == ',') {
          ++at_;
          SkipSpace();
          continue;
        }
        if (node->values.empty() && arrayCount < 0 && NumberWithoutColon()) {
          continue;
        }
        at_ = mark;
        break;
      }
      if (c == ',') {
        ++at_;
        SkipSpace();  // a line may end with a comma
        continue;
      }
      if (c == '{') {
        ++at_;
        List(depth + 1, &node->children);
        SkipSpace();
        if (Peek() != '}') Damaged("a '{' without its '}'");
        ++at_;
        break;
      }
      if (c == '}') break;
      if (c == '"') {
        ++at_;
        Value value;
        value.kind = Value::Kind::kText;
        while (!AtEnd() && Peek() != '"') value.text += text_[at_++];
        if (AtEnd()) Damaged("a text without its closing quote");
        ++at_;
        node->values.push_back(std::move(value));
        continue;
      }
      if (c == '*') {
        ++at_;
        const std::string count = Word();
        arrayCount = std::strtoll(count.c_str(), nullptr, 10);
        continue;
      }
      const std::string word = Word();
      if (word.empty()) Damaged(std::string("unexpected '") + c + "'");
      node->values.push_back(ParseWord(word));
    }
    if (arrayCount >= 0) FoldArray(arrayCount, node);
  }

  // Whether a number starts here and no ':' follows it; moves nothing.
  bool NumberWithoutColon() {
    const size_t mark = at_;
    const std::string word = Word();
    SkipBlanks();
    const bool number =
        !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) ||
                          word[0] == '-' || word[0] == '+' || word[0] == '.');
    const bool colon = Peek() == ':';
    at_ = mark;
    return number && !colon;
  }

  std::string Word() {
    std::string word;
    while (!AtEnd()) {
      const char c = Peek();
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '+' ||
          c == '.' || c == '_' || c == '#') {
        word += c;
        ++at_;
      } else {
        break;
      }
    }
    return word;
  }

  Value ParseWord(const std::string& word) const {
    Value value;
    const char first = word[0];
    const bool numeric = std::isdigit(static_cast<unsigned char>(first)) ||
                         first == '-' || first == '+' || first == '.';
    if (!numeric) {
      value.kind = Value::Kind::kText;
      value.text = word;
      return value;
    }
    const bool integer = word.find_first_of(".eE#") == std::string::npos;
    char* end = nullptr;
    if (integer) {
      errno = 0;
      value.integer = std::strtoll(word.c_str(), &end, 10);
      if (*end == '\0' && errno == 0) {
        value.kind = Value::Kind::kInteger;
        value.real = static_cast<double>(value.integer);
        return value;
      }
    }
    value.kind = Value::Kind::kReal;
    value.real = std::strtod(word.c_str(), &end);
    if (*end != '\0') Damaged("'" + word + "' is no number");
    return value;
  }

  // `Name: *N { a: v,v,... }` becomes one array value.
  void FoldArray(int64_t count, Node* node) {
    const Node* a = node->Child("a");
    Value array;
    array.kind = Value::Kind::kArray;
    array.integerArray = true;
    if (a != nullptr) {
      for (const Value& v : a->values) {
        if (v.kind == Value::Kind::kText) Damaged("a text in an array");
        array.reals.push_back(v.real);
        array.integers.push_back(v.kind == Value::Kind::kInteger
                                     ? v.integer
                                     : static_cast<int64_t>(v.real));
        if (v.kind != Value::Kind::kInteger) array.integerArray = false;
      }
    }
    if (static_cast<int64_t>(array.reals.size()) != count) {
      Damaged("array '" + node->name + "' holds " +
              std::to_string(array.reals.size()) + " values, not " +
              std::to_string(count));
    }
    if (!array.integerArray) array.integers.clear();
    node->values.assign(1, std::move(array));
    node->children.clear();
  }

  int Version(const Document& document) const {
    const Node* header = document.Top("FBXHeaderExtension");
    const Node* version = header ? header->Child("FBXVersion") : nullptr;
    if (version != nullptr && !version->values.empty()) {
      return static_cast<int>(version->IntegerAt(0));
    }
    // "; FBX 6.1.0 project file"
    const size_t mark = text_.find("FBX ");
    if (mark != std::string::npos && mark < 64) {
      int major = 0, minor = 0;
      if (std::sscanf(text_.c_str() + mark, "FBX %d.%d", &major, &minor) == 2) {
        return major * 1000 + minor * 100;
      }
    }
    Fail(what_, "no FBX version in the file");
  }

  const std::string& text_;
  const std::string& what_;
  size_t at_ = 0;
};

}  // namespace

double Value::Number() const {
  if (kind == Kind::kInteger || kind == Kind::kReal) return real;
  throw std::runtime_error(
      "fbx reference: expected a number, found " +
      std::string(kind == Kind::kText ? "a text '" + text + "'" : "an array"));
}

const Node* Node::Child(const std::string& childName) const {
  for (const Node& child : children) {
    if (child.name == childName) return &child;
  }
  return nullptr;
}

double Node::NumberAt(size_t index) const {
  if (index >= values.size()) {
    throw std::runtime_error("fbx reference: record '" + name +
                             "' has no value " + std::to_string(index));
  }
  return values[index].Number();
}

int64_t Node::IntegerAt(size_t index) const {
  if (index < values.size() && values[index].kind == Value::Kind::kInteger) {
    return values[index].integer;
  }
  return static_cast<int64_t>(NumberAt(index));
}

const std::string& Node::TextAt(size_t index) const {
  if (index >= values.size() || values[index].kind != Value::Kind::kText) {
    throw std::runtime_error("fbx reference: record '" + name +
                             "' has no text at " + std::to_string(index));
  }
  return values[index].text;
}

std::vector<double> Node::RealsFrom(size_t index) const {
  if (index < values.size() && values[index].kind == Value::Kind::kArray) {
    return values[index].reals;
  }
  std::vector<double> reals;
  for (size_t i = index; i < values.size(); ++i) reals.push_back(NumberAt(i));
  return reals;
}

std::vector<int64_t> Node::IntegersFrom(size_t index) const {
  if (index < values.size() && values[index].kind == Value::Kind::kArray) {
    if (!values[index].integerArray) {
      throw std::runtime_error("fbx reference: record '" + name +
                               "' holds no integers");
    }
    return values[index].integers;
  }
  std::vector<int64_t> integers;
  for (size_t i = index; i < values.size(); ++i)
    integers.push_back(IntegerAt(i));
  return integers;
}

const Node* Document::Top(const std::string& name) const {
  for (const Node& node : top) {
    if (node.name == name) return &node;
  }
  return nullptr;
}

Document ReadDocument(const std::string& bytes, const std::string& what) {
  static const char kMagic[] = "Kaydara FBX Binary  ";
  if (bytes.size() >= 27 && bytes.compare(0, 20, kMagic) == 0) {
    return BinaryReader(bytes, what).Read();
  }
  return AsciiReader(bytes, what).Read();
}

}  // namespace fbx_reference
