#include "host/import/fbx/array_decoding.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/import/fbx/ascii_numbers.h"
#include "host/import/fbx/ascii_syntax.h"
#include "host/import/fbx/byte_order.h"
#include "host/import/fbx/document_access.h"
#include "host/import/fbx/parse_messages.h"

namespace kin::host::fbx {

namespace {

using detail::Access;
using detail::kArrayHeaderSize;

std::string ElementText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

Status NotAnInteger(uint64_t index, double value) {
  return InvalidInput("element " + std::to_string(index) + " (" +
                      ElementText(value) + ") is not an integer");
}

Status TooMany(uint64_t count, size_t maxElements) {
  return InvalidInput("its array of " + std::to_string(count) +
                      " elements is more than the " +
                      std::to_string(maxElements) + " allowed here");
}

// Inflates `size` bytes of zlib data into exactly `expected` (> 0) bytes
// at `out`. `*trailing` is how many of the `size` bytes follow the end of
// the zlib stream (0 unless the stream ends early and the call succeeds).
Status Inflate(const char* data, uint32_t size, unsigned char* out,
               uint64_t expected, uint32_t* trailing) {
  *trailing = 0;
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  stream.next_in =
      reinterpret_cast<Bytef*>(const_cast<char*>(data));  // zlib's API
  stream.avail_in = size;
  if (inflateInit(&stream) != Z_OK) {
    return InvalidInput("zlib could not start inflating its data");
  }
  uint64_t given = 0;
  unsigned char probe = 0;  // one byte past `expected`: overflow shows here
  bool probing = false;
  int result = Z_OK;
  for (;;) {
    if (stream.avail_out == 0) {
      if (probing) break;  // the probe filled: more than expected
      if (given < expected) {
        const uint64_t chunk = std::min<uint64_t>(expected - given, UINT_MAX);
        stream.next_out = out + given;
        stream.avail_out = static_cast<uInt>(chunk);
        given += chunk;
      } else {
        stream.next_out = &probe;
        stream.avail_out = 1;
        probing = true;
      }
    }
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK) break;
  }
  const uint64_t produced = stream.total_out;
  const std::string zlibMessage =
      stream.msg != nullptr ? std::string(": ") + stream.msg : "";
  const uInt unread = stream.avail_in;
  inflateEnd(&stream);
  if (result == Z_STREAM_END && produced == expected) {
    *trailing = unread;
    return {};
  }
  if (produced > expected) {
    return InvalidInput("its zlib data inflates to more than the " +
                        ByteSize(expected) + " its element count needs");
  }
  if (result == Z_STREAM_END) {
    return InvalidInput("its zlib data inflates to " + ByteSize(produced) +
                        ", but its element count needs " + ByteSize(expected));
  }
  if (result == Z_BUF_ERROR && produced == expected) {
    return InvalidInput(
        "its zlib data stops before its end mark and check "
        "value");
  }
  if (result == Z_BUF_ERROR) {
    return InvalidInput("its zlib data ends after " + ByteSize(produced) +
                        " of the " + ByteSize(expected) +
                        " its element count needs");
  }
  if (result == Z_MEM_ERROR) return InvalidInput("out of memory inflating");
  return InvalidInput("its zlib data is damaged" + zlibMessage);
}

template <typename Element>
Element ElementAt(const unsigned char* bytes, uint64_t index) {
  return LoadValue<Element>(bytes + index * sizeof(Element));
}

// Widens the `count` elements of type `element` packed at the start of
// `out`'s memory into `out` itself, last first (each element's bytes lie
// at or before the slot it goes to).
template <typename T>
Status Widen(char element, std::vector<T>& out) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(out.data());
  const uint64_t count = out.size();
  if constexpr (std::is_same_v<T, int64_t>) {
    // Name the first element that is not an integer, before any moves.
    for (uint64_t k = 0; k < count && (element == 'f' || element == 'd'); ++k) {
      const double real = element == 'f' ? ElementAt<float>(bytes, k)
                                         : ElementAt<double>(bytes, k);
      int64_t integer;
      if (!RealToInteger(real, &integer)) return NotAnInteger(k, real);
    }
  }
  for (uint64_t k = count; k-- > 0;) {
    double real = 0.0;
    int64_t integer = 0;
    bool isInteger = true;
    switch (element) {
      case 'b':
        integer = bytes[k] != 0 ? 1 : 0;
        break;
      case 'i':
        integer = ElementAt<int32_t>(bytes, k);
        break;
      case 'l':
        integer = ElementAt<int64_t>(bytes, k);
        break;
      case 'f':
        real = ElementAt<float>(bytes, k);
        isInteger = false;
        break;
      default:
        real = ElementAt<double>(bytes, k);
        isInteger = false;
        break;
    }
    T result;
    if constexpr (std::is_same_v<T, double>) {
      result = isInteger ? static_cast<double>(integer) : real;
    } else {
      if (!isInteger) RealToInteger(real, &integer);  // checked above
      result = integer;
    }
    std::memcpy(bytes + k * sizeof(T), &result, sizeof result);
  }
  return {};
}

// The error for zlib data of `size` bytes at `data` whose stream ends
// `trailing` bytes before the data does.
Status BytesAfterStream(uint64_t count, char element, const char* data,
                        uint32_t size, uint32_t trailing,
                        const char* fileStart) {
  const uint32_t used = size - trailing;
  return InvalidInput(
      "its array of " + std::to_string(count) + " " + ElementTypeName(element) +
      " elements holds " + ByteSize(size) +
      " of zlib data, but the zlib stream ends after " + std::to_string(used) +
      " of them (at byte offset " +
      std::to_string(static_cast<uint64_t>(data + used - fileStart)) + "), " +
      ByteSize(trailing) +
      " before the data's end: expected the stream to end where the data "
      "does");
}

template <typename T>
Status DecodeBinary(const Value& value, size_t maxElements,
                    const char* fileStart, std::vector<T>& out) {
  const char* header = Access::BytesOf(value);
  const uint64_t count = LoadU32(header);
  if (count > maxElements) return TooMany(count, maxElements);
  const char element = value.ArrayElement();
  const uint64_t elementSize = element == 'b'                     ? 1
                               : element == 'i' || element == 'f' ? 4
                                                                  : 8;
  const uint64_t size = count * elementSize;
  out.assign(count, T());
  if (count == 0) return {};
  unsigned char* bytes = reinterpret_cast<unsigned char*>(out.data());
  const char* data = header + kArrayHeaderSize;
  if (Access::EncodingOf(value) == 0) {
    std::memcpy(bytes, data, size);  // the parser checked the size
  } else {
    uint32_t trailing = 0;
    Status status =
        Inflate(data, Access::SizeOf(value), bytes, size, &trailing);
    if (!status) return status;
    if (trailing > 0) {
      return BytesAfterStream(count, element, data, Access::SizeOf(value),
                              trailing, fileStart);
    }
  }
  return Widen(element, out);
}

// The elements of `*N { a: e, e, ... }`.
template <typename T>
Status DecodeAscii(const Value& value, size_t maxElements,
                   std::vector<T>& out) {
  const char* p = Access::BytesOf(value) + 1;  // past '*'
  const char* end = Access::BytesOf(value) + Access::SizeOf(value) - 1;
  uint64_t count = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    count = count * 10 + static_cast<uint64_t>(*p - '0');
    ++p;
  }
  // The parser checked the digits, that only white space stands between
  // them and the '{', and the closing '}' at `end`.
  if (count > maxElements) return TooMany(count, maxElements);
  auto skipBlank = [&] {
    while (p < end && (ClassOf(*p) == AsciiClass::kSpace ||
                       ClassOf(*p) == AsciiClass::kNewline)) {
      ++p;
    }
  };
  skipBlank();
  if (p == end || *p != '{') {
    // The parser lets nothing else through.
    return InvalidInput("its array has no '{' after its count");
  }
  ++p;
  skipBlank();
  if (p < end && *p == 'a') {
    ++p;
    skipBlank();
    if (p == end || *p != ':') {
      return InvalidInput("expected ':' after 'a' in its array, found " +
                          Found(p, end + 1));
    }
    ++p;
    skipBlank();
  }
  // Each element takes at least one character.
  if (count > static_cast<uint64_t>(end - p) / 2 + 1) {
    return InvalidInput("its array declares " + std::to_string(count) +
                        " elements, more than its " +
                        ByteSize(static_cast<uint64_t>(end - p)) +
                        " of text can hold");
  }
  out.clear();
  out.reserve(count);
  if (p == end && count == 0) return {};
  for (;;) {
    const char* start = p;
    while (p < end && IsTokenChar(*p)) ++p;
    const std::string_view token(start, static_cast<size_t>(p - start));
    AsciiNumber number;
    if (token.empty() || !ParseAsciiNumber(token, &number)) {
      return InvalidInput(
          "element " + std::to_string(out.size()) + " of its array: " +
          (token.empty() ? "expected a number, found " + Found(p, end + 1)
                         : Quoted(token) + " is not a number"));
    }
    if (out.size() == count) {
      return InvalidInput("its array holds more than the " +
                          std::to_string(count) + " elements it declares");
    }
    if constexpr (std::is_same_v<T, double>) {
      out.push_back(number.asReal);
    } else {
      int64_t integer = number.asInteger;
      if (!number.integer && !RealToInteger(number.asReal, &integer)) {
        return NotAnInteger(out.size(), number.asReal);
      }
      out.push_back(integer);
    }
    skipBlank();
    if (p == end) break;
    if (*p != ',') {
      return InvalidInput("expected ',' or '}' after element " +
                          std::to_string(out.size() - 1) +
                          " of its array, found " + Found(p, end + 1));
    }
    ++p;
    skipBlank();
  }
  if (out.size() != count) {
    return InvalidInput("its array holds " + std::to_string(out.size()) +
                        " elements, but declares " + std::to_string(count));
  }
  return {};
}

}  // namespace

bool RealToInteger(double real, int64_t* integer) {
  // 2^63 is exactly representable; every double below it in magnitude
  // that is integral converts exactly.
  constexpr double kLimit = 9223372036854775808.0;
  if (!(real >= -kLimit && real < kLimit) || std::trunc(real) != real) {
    return false;
  }
  *integer = static_cast<int64_t>(real);
  return true;
}

template <typename T>
Status DecodeArray(const Value& value, size_t maxElements,
                   const char* fileStart, std::vector<T>& out) {
  if (value.ArrayElement() == 'a') {
    return DecodeAscii(value, maxElements, out);
  }
  return DecodeBinary(value, maxElements, fileStart, out);
}

template Status DecodeArray<double>(const Value&, size_t, const char*,
                                    std::vector<double>&);
template Status DecodeArray<int64_t>(const Value&, size_t, const char*,
                                     std::vector<int64_t>&);

}  // namespace kin::host::fbx
