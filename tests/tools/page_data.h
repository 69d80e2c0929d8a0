// Reads back what a page written by `kin view` embeds: the animation's JSON
// and its records.
#ifndef KIN_TESTS_TOOLS_PAGE_DATA_H_
#define KIN_TESTS_TOOLS_PAGE_DATA_H_

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tool_test {

inline constexpr char kDataOpen[] =
    "<script type=\"application/json\" id=\"kin-animation\">";

// The JSON in the page's data element, or with `clip` > 0 in the data
// element of the page's clip `clip`; null when there is none.
inline nlohmann::json PageJson(const std::string& page, int clip = 0) {
  const std::string tag =
      clip == 0 ? std::string(kDataOpen)
                : "<script type=\"application/json\" id=\"kin-animation-" +
                      std::to_string(clip) + "\">";
  const size_t open = page.find(tag);
  if (open == std::string::npos) return nullptr;
  const size_t start = open + tag.size();
  const size_t close = page.find("</script>", start);
  if (close == std::string::npos) return nullptr;
  return nlohmann::json::parse(page.substr(start, close - start));
}

// The 32-bit patterns in base64 `text` (little-endian words).
inline std::vector<uint32_t> Base64Words(const std::string& text) {
  std::vector<uint8_t> bytes;
  uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '+') {
      value = 62;
    } else if (c == '/') {
      value = 63;
    } else {
      break;  // '=' padding
    }
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>((group >> bits) & 0xFF));
    }
  }
  std::vector<uint32_t> words(bytes.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) |
               (bytes[4 * i + 2] << 16) |
               (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
  }
  return words;
}

}  // namespace tool_test

#endif  // KIN_TESTS_TOOLS_PAGE_DATA_H_
