// A writer of binary FBX for tests, independent of the parser: records with
// 32-bit (version < 7500) or 64-bit offsets, every property type, raw and
// deflated arrays, nesting, and the offsets of what it wrote so that tests
// can name them or damage them.
//
//   BinaryFbxWriter writer(7400);
//   writer.Begin("Objects").Begin("Model").L(1).S("a\0\x01Model").End().End();
//   std::string bytes = writer.Finish();
#ifndef KIN_TESTS_HOST_IMPORT_FBX_BINARY_FBX_WRITER_H_
#define KIN_TESTS_HOST_IMPORT_FBX_BINARY_FBX_WRITER_H_

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kin::test {

class BinaryFbxWriter {
 public:
  explicit BinaryFbxWriter(uint32_t version)
      : wide_(version >= 7500), out_("Kaydara FBX Binary  \0\x1a\0", 23) {
    Put(version, 4);
  }

  bool wide() const { return wide_; }
  size_t headerSize() const { return wide_ ? 25 : 13; }
  // The bytes so far.
  const std::string& bytes() const { return out_; }

  // Starts a record (inside the record begun last and not ended, if any);
  // its offset is `offsets().back()` afterwards.
  BinaryFbxWriter& Begin(std::string_view name) {
    if (!open_.empty()) CloseProperties(open_.back());
    if (!open_.empty()) open_.back().hasChildren = true;
    Open record;
    record.header = out_.size();
    offsets_.push_back(out_.size());
    Put(0, Width());
    Put(0, Width());
    Put(0, Width());
    out_.push_back(static_cast<char>(name.size()));
    out_.append(name);
    record.propertyStart = out_.size();
    open_.push_back(record);
    return *this;
  }

  BinaryFbxWriter& C(uint8_t byte) { return Property('C', byte, 1); }
  BinaryFbxWriter& Y(int16_t v) {
    return Property('Y', static_cast<uint16_t>(v), 2);
  }
  BinaryFbxWriter& I(int32_t v) {
    return Property('I', static_cast<uint32_t>(v), 4);
  }
  BinaryFbxWriter& L(int64_t v) {
    return Property('L', static_cast<uint64_t>(v), 8);
  }
  BinaryFbxWriter& F(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Property('F', bits, 4);
  }
  BinaryFbxWriter& D(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return Property('D', bits, 8);
  }
  BinaryFbxWriter& S(std::string_view text) { return Text('S', text); }
  BinaryFbxWriter& R(std::string_view data) { return Text('R', data); }

  // An array of type b i l f d holding `elements` (converted to the type),
  // raw or deflated with zlib.
  template <typename T>
  BinaryFbxWriter& Array(char type, const std::vector<T>& elements,
                         bool deflate) {
    std::string raw;
    for (const T& element : elements) {
      switch (type) {
        case 'b':
          raw.push_back(static_cast<char>(element != 0));
          break;
        case 'i':
          AppendLittle(raw,
                       static_cast<uint32_t>(static_cast<int32_t>(element)), 4);
          break;
        case 'l':
          AppendLittle(raw,
                       static_cast<uint64_t>(static_cast<int64_t>(element)), 8);
          break;
        case 'f': {
          const float f = static_cast<float>(element);
          uint32_t bits;
          std::memcpy(&bits, &f, 4);
          AppendLittle(raw, bits, 4);
          break;
        }
        case 'd': {
          const double d = static_cast<double>(element);
          uint64_t bits;
          std::memcpy(&bits, &d, 8);
          AppendLittle(raw, bits, 8);
          break;
        }
        default:
          throw std::invalid_argument("not an array type");
      }
    }
    const std::string data = deflate ? Deflate(raw) : raw;
    return ArrayBytes(type, static_cast<uint32_t>(elements.size()),
                      deflate ? 1 : 0, data);
  }

  // An array property with the given header fields and data, as they are.
  BinaryFbxWriter& ArrayBytes(char type, uint32_t count, uint32_t encoding,
                              std::string_view data) {
    StartProperty(type);
    Put(count, 4);
    Put(encoding, 4);
    Put(static_cast<uint32_t>(data.size()), 4);
    out_.append(data);
    return *this;
  }

  // Any bytes, as they are, in the record's property list.
  BinaryFbxWriter& RawProperty(std::string_view bytes, uint64_t countsAs) {
    open_.back().properties += countsAs;
    out_.append(bytes);
    return *this;
  }

  // Ends the record begun last. A record with children, or with neither
  // properties nor children, ends with a null record (as FBX writers do)
  // unless `nullRecord` is false.
  BinaryFbxWriter& End(bool nullRecord = true) {
    const Open& record = open_.back();
    return EndAs(nullRecord && (record.hasChildren || record.properties == 0));
  }

  // Ends the record begun last, with a null record or without, whatever
  // it holds (FBX SDK writers close some records that have properties and
  // no children with one too).
  BinaryFbxWriter& EndAs(bool nullRecord) {
    Open record = open_.back();
    CloseProperties(record);
    open_.pop_back();
    if (nullRecord) out_.append(headerSize(), '\0');
    Patch(record.header, out_.size(), Width());
    return *this;
  }

  // The top-level null record, then `footer`.
  std::string Finish(std::string_view footer = {}) {
    if (!open_.empty()) throw std::logic_error("a record is still open");
    out_.append(headerSize(), '\0');
    out_.append(footer);
    return out_;
  }

  // Where each record starts, in the order begun.
  const std::vector<size_t>& offsets() const { return offsets_; }

  static std::string Deflate(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK) {
      throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
  }

  static void AppendLittle(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
  }

 private:
  struct Open {
    size_t header = 0;
    size_t propertyStart = 0;
    uint64_t properties = 0;
    bool propertiesClosed = false;
    bool hasChildren = false;
  };

  int Width() const { return wide_ ? 8 : 4; }
  void Put(uint64_t value, int bytes) { AppendLittle(out_, value, bytes); }
  void Patch(size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      out_[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  }
  void StartProperty(char type) {
    if (open_.empty() || open_.back().propertiesClosed) {
      throw std::logic_error("properties go before children");
    }
    ++open_.back().properties;
    out_.push_back(type);
  }
  BinaryFbxWriter& Property(char type, uint64_t bits, int bytes) {
    StartProperty(type);
    Put(bits, bytes);
    return *this;
  }
  BinaryFbxWriter& Text(char type, std::string_view text) {
    StartProperty(type);
    Put(static_cast<uint32_t>(text.size()), 4);
    out_.append(text);
    return *this;
  }
  void CloseProperties(Open& record) {
    if (record.propertiesClosed) return;
    record.propertiesClosed = true;
    Patch(record.header + Width(), record.properties, Width());
    Patch(record.header + 2 * Width(), out_.size() - record.propertyStart,
          Width());
  }

  bool wide_;
  std::string out_;
  std::vector<Open> open_;
  std::vector<size_t> offsets_;
};

}  // namespace kin::test

#endif  // KIN_TESTS_HOST_IMPORT_FBX_BINARY_FBX_WRITER_H_
