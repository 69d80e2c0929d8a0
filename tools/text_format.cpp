#include "tools/text_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/utf8_text.h"

namespace kin::tools {
namespace {

void AppendHexByte(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace

std::string QuoteText(const std::string& bytes) {
  std::string out = "\"";
  for (size_t at = 0; at < bytes.size();) {
    const unsigned char byte = static_cast<unsigned char>(bytes[at]);
    const size_t length = Utf8SequenceLength(bytes, at);
    if (length == 0 || byte == 0x7F) {
      AppendHexByte(out, byte);
      ++at;
      continue;
    }
    if (length > 1) {
      out.append(bytes, at, length);
      at += length;
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          AppendHexByte(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++at;
  }
  return out + "\"";
}

std::string FileLabel(const std::string& path) {
  const std::string quoted = QuoteText(path);
  return quoted == "\"" + path + "\"" ? path : quoted;
}

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

uint32_t RealBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

std::string RealText(float value) {
  if (std::isnan(value)) return "nan(" + Hex32(RealBits(value)) + ")";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

}  // namespace kin::tools
