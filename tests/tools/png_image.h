// Decodes the PNG screenshots the browser tests take: 8-bit RGB or RGBA,
// not interlaced (what Chromium writes), with zlib.
#ifndef KIN_TESTS_TOOLS_PNG_IMAGE_H_
#define KIN_TESTS_TOOLS_PNG_IMAGE_H_

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tool_test {

// Holds only the three color channels: DecodePng drops any alpha byte when it copies a row in.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows top to bottom

  // Pixels are packed row after row, so for width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 =
  // 27.
  std::array<int, 3> At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
};

namespace png_detail {

// Reads four bytes as a big-endian number, the byte order PNG uses for chunk lengths and the
// header's sizes.
inline uint32_t Big32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Returns whichever of left (a), above (b) or upper-left (c) lies nearest a + b - c, with ties
// going to a, then b. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c.
inline int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace png_detail

// The image in `bytes`; `error` says why when it returns false.
inline bool DecodePng(const std::string& bytes, Image* image,
                      std::string* error) {
  using png_detail::Big32;
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    *error = "not a PNG file";
    return false;
  }
  int channels = 0;
  std::string compressed;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the step of 12
  // + length. The CRC is not checked, and a chunk running past the end stops the scan.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = Big32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (at + 12 + length > bytes.size()) break;
    if (type == "IHDR") {
      image->width = static_cast<int>(Big32(bytes, at + 8));
      image->height = static_cast<int>(Big32(bytes, at + 12));
      const int depth = static_cast<unsigned char>(bytes[at + 16]);
      const int color = static_cast<unsigned char>(bytes[at + 17]);
      const int interlace = static_cast<unsigned char>(bytes[at + 20]);
      // PNG color type 2 is RGB and 6 is RGBA; any other type leaves channels at 0 and is refused.
      channels = color == 2 ? 3 : color == 6 ? 4 : 0;
      if (depth != 8 || channels == 0 || interlace != 0) {
        *error = "only 8-bit RGB or RGBA without interlacing is read";
        return false;
      }
    } else if (type == "IDAT") {
      // The zlib stream may be split over several IDAT chunks, so their data is joined in order.
      compressed.append(bytes, at + 8, length);
    }
    at += 12 + length;
  }
  if (channels == 0 || image->width <= 0 || image->height <= 0) {
    *error = "no image header";
    return false;
  }
  const size_t stride = static_cast<size_t>(image->width) * channels;
  // Each row is preceded by one filter-type byte.
  std::vector<uint8_t> raw((stride + 1) * image->height);
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize,
                 reinterpret_cast<const Bytef*>(compressed.data()),
                 compressed.size()) != Z_OK ||
      rawSize != raw.size()) {
    *error = "the image data does not inflate to the image's size";
    return false;
  }
  std::vector<uint8_t> previous(stride, 0);
  std::vector<uint8_t> row(stride);
  image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
  for (int y = 0; y < image->height; ++y) {
    const uint8_t* line = raw.data() + y * (stride + 1);
    const int filter = line[0];
    for (size_t i = 0; i < stride; ++i) {
      // a and c are the same channel one pixel to the left, 0 for the first pixel; b and c come
      // from the row above, all zeros for the first row.
      const int a = i >= static_cast<size_t>(channels) ? row[i - channels] : 0;
      const int b = previous[i];
      const int c =
          i >= static_cast<size_t>(channels) ? previous[i - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = png_detail::Paeth(a, b, c);
          break;
        default:
          *error = "unknown row filter " + std::to_string(filter);
          return false;
      }
      // The uint8_t cast wraps the sum modulo 256, as PNG's filters require.
      row[i] = static_cast<uint8_t>(line[1 + i] + predicted);
    }
    for (int x = 0; x < image->width; ++x) {
      for (int k = 0; k < 3; ++k) {
        image->rgb[(static_cast<size_t>(y) * image->width + x) * 3 + k] =
            row[static_cast<size_t>(x) * channels + k];
      }
    }
    // The decoded row, not the filtered bytes, becomes the row above for the next row.
    previous = row;
  }
  return true;
}

}  // namespace tool_test

#endif  // KIN_TESTS_TOOLS_PNG_IMAGE_H_
