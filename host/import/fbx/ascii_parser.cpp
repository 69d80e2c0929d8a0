#include "host/import/fbx/ascii_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/import/fbx/ascii_numbers.h"
#include "host/import/fbx/ascii_syntax.h"
#include "host/import/fbx/document_access.h"
#include "host/import/fbx/parse_messages.h"
#include "host/import/fbx/tree_builder.h"

namespace kin::host::fbx {

namespace {

using detail::Access;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class AsciiParser {
 public:
  explicit AsciiParser(Document& document)
      : document_(document),
        begin_(Access::BytesOf(document).data()),
        p_(begin_),
        end_(begin_ + Access::BytesOf(document).size()),
        tree_(Access::NodesOf(document), Access::ValuesOf(document)) {}

  Status Parse() {
    if (std::string_view(p_, static_cast<size_t>(end_ - p_))
            .substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      p_ += kByteOrderMark.size();
    }
    for (;;) {
      SkipBlank();
      if (p_ == end_) break;
      if (*p_ == '}') {
        if (!tree_.HasOpenNode()) return Fail("'}' closes no open node");
        tree_.Close();
        ++p_;
        continue;
      }
      Status status = ReadNode();
      if (!status) return status;
    }
    if (tree_.HasOpenNode()) {
      const Node& open = tree_.InnermostOpen();
      return Fail("the file ends inside node " + Quoted(open.name()) +
                  " (line " + std::to_string(open.location()) +
                  "): a '}' is missing");
    }
    tree_.Finish();
    return SetVersion();
  }

 private:
  Status Fail(const std::string& what) const { return FailAt(line_, what); }
  static Status FailAt(uint32_t line, const std::string& what) {
    return InvalidInput("line " + std::to_string(line) + ": " + what);
  }

  // Skips white space, new lines and comments.
  void SkipBlank() {
    while (p_ < end_) {
      const AsciiClass kind = ClassOf(*p_);
      if (kind == AsciiClass::kSpace) {
        ++p_;
      } else if (kind == AsciiClass::kNewline) {
        ++line_;
        ++p_;
      } else if (*p_ == ';') {
        SkipComment();
      } else {
        break;
      }
    }
  }

  // Skips white space and a comment on this line, up to its new line.
  void SkipInline() {
    while (p_ < end_) {
      if (ClassOf(*p_) == AsciiClass::kSpace) {
        ++p_;
      } else if (*p_ == ';') {
        SkipComment();
      } else {
        break;
      }
    }
  }

  void SkipComment() {
    const void* newline = std::memchr(p_, '\n', static_cast<size_t>(end_ - p_));
    p_ = newline != nullptr ? static_cast<const char*>(newline) : end_;
  }

  void CountLines(const char* from, const char* to) {
    line_ += static_cast<uint32_t>(std::count(from, to, '\n'));
  }

  Status ReadNode() {
    const uint32_t line = line_;
    const char* nameStart = p_;
    while (p_ < end_ && IsTokenChar(*p_)) ++p_;
    if (p_ == nameStart) {
      return Fail("expected a node name, found " + Found(p_, end_));
    }
    const std::string_view name(nameStart, static_cast<size_t>(p_ - nameStart));
    SkipInline();
    if (p_ == end_ || *p_ != ':') {
      return Fail("expected ':' after " + Quoted(name) + ", found " +
                  Found(p_, end_));
    }
    ++p_;
    if (tree_.NextDepth() > kMaxNodeDepth) {
      return Fail("node " + Quoted(name) + " nests deeper than " +
                  std::to_string(kMaxNodeDepth) + " levels");
    }
    tree_.AddNode(name, line);
    return ReadValues(name);
  }

  Status ReadValues(std::string_view name) {
    SkipInline();
    bool more = true;
    if (p_ < end_ && *p_ == ',') {
      // `Content: ,` then the data: nothing stands before the comma.
      ++p_;
      SkipBlank();
    } else if (p_ < end_ && *p_ == '\n' && NumberStartsNextLine()) {
      // `Key:` alone on its line, its numbers on the lines below.
      SkipBlank();
    } else if (p_ == end_ || *p_ == '\n' || *p_ == '{' || *p_ == '}') {
      Status status = AfterValues(name, &more);
      if (!status) return status;
    }
    while (more) {
      Status status = ReadValue(name);
      if (!status) return status;
      SkipInline();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        SkipBlank();
        continue;
      }
      status = AfterValues(name, &more);
      if (!status) return status;
    }
    return {};
  }

  // Whether the next line with content (past blank lines and comments)
  // starts with a number that is no node's name (no ':' follows it): the
  // values of a node that has none on its own line. Moves nothing.
  bool NumberStartsNextLine() const {
    const char* p = p_;
    while (p < end_) {
      const AsciiClass kind = ClassOf(*p);
      if (kind == AsciiClass::kSpace || kind == AsciiClass::kNewline) {
        ++p;
      } else if (*p == ';') {
        const void* newline =
            std::memchr(p, '\n', static_cast<size_t>(end_ - p));
        p = newline != nullptr ? static_cast<const char*>(newline) : end_;
      } else {
        break;
      }
    }
    const char* start = p;
    while (p < end_ && IsTokenChar(*p)) ++p;
    AsciiNumber number;
    if (p == start ||
        !ParseAsciiNumber(
            std::string_view(start, static_cast<size_t>(p - start)), &number)) {
      return false;
    }
    while (p < end_ && ClassOf(*p) == AsciiClass::kSpace) ++p;
    return p == end_ || *p != ':';
  }

  // After the values on a line (or none): children may open, the list may
  // go on in a line that starts with a comma, or the node ends. Sets
  // `*more` when another value follows.
  Status AfterValues(std::string_view name, bool* more) {
    *more = false;
    if (p_ < end_ && *p_ == '{') {
      ++p_;
      tree_.OpenLast();
      return {};
    }
    if (p_ < end_ && *p_ == '}') return {};  // closes the parent
    if (p_ < end_ && *p_ != '\n') {
      return Fail("expected ',' or the end of the line after the values of " +
                  Quoted(name) + ", found " + Found(p_, end_));
    }
    SkipBlank();
    if (p_ < end_ && *p_ == ',') {
      ++p_;
      SkipBlank();
      *more = true;
    } else if (p_ < end_ && *p_ == '{') {
      ++p_;
      tree_.OpenLast();
    }
    return {};
  }

  Status ReadValue(std::string_view name) {
    if (p_ == end_) {
      return Fail("expected a value of " + Quoted(name) +
                  ", found the end of the file");
    }
    if (*p_ == '"') return ReadString(name);
    if (*p_ == '*') return ReadArray(name);
    const char* start = p_;
    while (p_ < end_ && IsTokenChar(*p_)) ++p_;
    if (p_ == start) {
      return Fail("expected a value of " + Quoted(name) + ", found " +
                  Found(p_, end_));
    }
    const std::string_view token(start, static_cast<size_t>(p_ - start));
    AsciiNumber number;
    if (!ParseAsciiNumber(token, &number)) {
      tree_.AddValue(Access::Text(Value::Type::kWord, start,
                                  static_cast<uint32_t>(token.size())));
    } else if (number.integer) {
      tree_.AddValue(Access::Integer(Value::Type::kInt64, number.asInteger));
    } else {
      tree_.AddValue(Access::Real(Value::Type::kFloat64, number.asReal));
    }
    return {};
  }

  Status ReadString(std::string_view name) {
    const uint32_t line = line_;
    const char* start = p_ + 1;
    const void* quote =
        std::memchr(start, '"', static_cast<size_t>(end_ - start));
    if (quote == nullptr) {
      return FailAt(line, "a string in the values of " + Quoted(name) +
                              " starts here and never ends (no closing '\"')");
    }
    const char* close = static_cast<const char*>(quote);
    CountLines(start, close);
    tree_.AddValue(Access::Text(Value::Type::kString, start,
                                static_cast<uint32_t>(close - start)));
    p_ = close + 1;
    return {};
  }

  // `*N { a: ... }`: checks the count's digits and finds the closing
  // brace; the elements are read when decoded.
  Status ReadArray(std::string_view name) {
    const uint32_t line = line_;
    const char* star = p_++;
    const char* digits = p_;
    uint64_t count = 0;
    while (p_ < end_ && IsDigit(*p_) && p_ - digits < 11) {
      count = count * 10 + static_cast<uint64_t>(*p_ - '0');
      ++p_;
    }
    if (p_ == digits) {
      return Fail("expected an element count after '*' in the values of " +
                  Quoted(name) + ", found " + Found(p_, end_));
    }
    if (count > UINT32_MAX || (p_ < end_ && IsDigit(*p_))) {
      return Fail("the array of " + Quoted(name) + " declares " +
                  std::string(digits, static_cast<size_t>(p_ - digits)) +
                  "... elements, more than a file under 4 GiB can hold");
    }
    while (p_ < end_ && (ClassOf(*p_) == AsciiClass::kSpace ||
                         ClassOf(*p_) == AsciiClass::kNewline)) {
      if (*p_++ == '\n') ++line_;
    }
    if (p_ == end_ || *p_ != '{') {
      return Fail("expected '{' after '*" + std::to_string(count) +
                  "' in the values of " + Quoted(name) + ", found " +
                  Found(p_, end_));
    }
    const void* brace = std::memchr(p_, '}', static_cast<size_t>(end_ - p_));
    if (brace == nullptr) {
      return FailAt(line, "the array of " + Quoted(name) +
                              " starts here and never ends (no closing '}')");
    }
    const char* close = static_cast<const char*>(brace);
    CountLines(p_, close);
    p_ = close + 1;
    tree_.AddValue(Access::AsciiArray(star, static_cast<uint32_t>(p_ - star)));
    return {};
  }

  Status SetVersion() {
    const Document& document = document_;
    int version = 0;
    uint32_t line = 1;
    const Node* header = document.root().Child("FBXHeaderExtension");
    const Node* field = header ? header->Child("FBXVersion") : nullptr;
    const Value* value = field ? field->value(0) : nullptr;
    if (value != nullptr && value->IsNumber() && value->AsDouble() >= 0 &&
        value->AsDouble() <= 1e6) {
      version = static_cast<int>(value->AsInt64());
      line = static_cast<uint32_t>(field->location());
    } else {
      version = AsciiCommentVersion(
          std::string_view(begin_, static_cast<size_t>(end_ - begin_)));
    }
    if (version == 0) {
      return FailAt(1,
                    "the file states no FBX version: it has neither a "
                    "\"; FBX 7.4.0 project file\" first line nor "
                    "FBXHeaderExtension/FBXVersion");
    }
    if (!IsReadableVersion(version)) {
      return FailAt(line, UnsupportedVersion(version));
    }
    Access::SetFormat(document_, false, version);
    return {};
  }

  Document& document_;
  const char* begin_;
  const char* p_;
  const char* end_;
  uint32_t line_ = 1;
  TreeBuilder tree_;
};

// Reads up to `most` digits at `*p` (before `end`) as a number; -1 when
// there are none or more.
int ReadSmallNumber(const char** p, const char* end, int most) {
  int value = 0;
  int digits = 0;
  while (*p < end && IsDigit(**p)) {
    if (++digits > most) return -1;
    value = value * 10 + (**p - '0');
    ++*p;
  }
  return digits == 0 ? -1 : value;
}

}  // namespace

Status ParseAscii(Document& document) { return AsciiParser(document).Parse(); }

int AsciiCommentVersion(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  const char* p = text.data();
  const char* end = p + text.size();
  auto skipSpaces = [&] {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
  };
  if (p == end || *p != ';') return 0;
  ++p;
  skipSpaces();
  if (end - p < 3 || std::string_view(p, 3) != "FBX") return 0;
  p += 3;
  skipSpaces();
  const int major = ReadSmallNumber(&p, end, 2);
  if (major < 1 || p == end || *p != '.') return 0;
  ++p;
  const int minor = ReadSmallNumber(&p, end, 1);
  if (minor < 0 || p == end || *p != '.') return 0;
  ++p;
  const int patch = ReadSmallNumber(&p, end, 1);
  if (patch < 0) return 0;
  return major * 1000 + minor * 100 + patch * 10;
}

}  // namespace kin::host::fbx
