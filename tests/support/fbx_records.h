// FBX files built by the tests and the benchmarks: one tree of records,
// described once and encoded as ASCII (6.x or 7.x text) or binary (records
// after the 27-byte header, 32-bit offsets before version 7500 and 64-bit
// from it), with no code of the reader under test.
//
// A record is a name, a list of values and a list of child records. A
// value is what the file would hold: an integer (I in binary), a long (L),
// a double (D), a string (S), raw bytes (R, binary only), an object's class
// and name (binary "name\0\1Class", ASCII "Class::name"), a bare word
// (binary C, one letter), an array of integers (i or l), of numbers (f or
// d) or of key attribute data (f: floats, and packed words that binary
// files store as they are and ASCII files as integers), each stored raw or
// deflated; an array stored deflated as given (`Packed`); or a run of
// zeros deflated while it is written (`DeflatedZeros`, binary only), so
// that no array of its size is ever held. `BinaryFbxWriter` writes binary
// files record by record with the same encodings, for tests that place or
// damage bytes.
//
// A record with children has a body: braces in ASCII, a closing null
// record in binary. `body` gives one to a record without children too, as
// FBX writers give their objects.
#ifndef KIN_TESTS_SUPPORT_FBX_RECORDS_H_
#define KIN_TESTS_SUPPORT_FBX_RECORDS_H_

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kin::test::fbx_records {

struct Int {
  int32_t v;
};
struct Long {
  int64_t v;
};
struct Real {
  double v;
};
struct Short {  // binary Y
  int16_t v;
};
struct Float {  // binary F
  float v;
};
struct Text {
  std::string v;
};
struct Raw {
  std::string v;
};
struct ObjectName {
  std::string className;
  std::string name;
};
struct Word {
  char v;
};
// Integers: type 'l' (64-bit), 'i' (32-bit) or 'b' (one byte, 1 for any
// integer but 0).
struct Longs {
  std::vector<int64_t> v;
  char type = 'l';
  bool deflate = false;
};
// Numbers: type 'd' (doubles) or 'f' (floats).
struct Reals {
  std::vector<double> v;
  char type = 'd';
  bool deflate = false;
};
// One KeyAttrDataFloat element: a float, or a packed 32-bit word. ASCII
// files write a word's bits unsigned and a float's bits signed.
struct AttrItem {
  bool word = false;
  float number = 0;
  uint32_t bits = 0;
};
struct AttrData {
  std::vector<AttrItem> v;
  bool deflate = false;
};
// An array as a binary file stores it deflated: its element type (b i l f
// d), the count it states and its zlib data, as given, whatever they hold.
// An ASCII file writes the count it states and one element, 0.
struct Packed {
  char type = 'd';
  uint32_t count = 0;
  std::string data;
};
// `count` zero elements of `type` (b i l f d), deflated at the best
// compression while they are written. Binary files only.
struct DeflatedZeros {
  char type = 'f';
  uint32_t count = 0;
};

using Value = std::variant<Int, Long, Real, Short, Float, Text, Raw, ObjectName,
                           Word, Longs, Reals, AttrData, Packed, DeflatedZeros>;

struct Record {
  explicit Record(std::string recordName = "",
                  std::vector<Value> recordValues = {},
                  std::vector<Record> recordChildren = {})
      : name(std::move(recordName)),
        values(std::move(recordValues)),
        children(std::move(recordChildren)) {}

  std::string name;
  std::vector<Value> values;
  std::vector<Record> children;
  bool body = false;  // a body even without children

  bool HasBody() const { return body || !children.empty(); }

  // Appends `child`, or a child named `childName` with `childValues`, and
  // returns it.
  Record& Add(Record child) {
    children.push_back(std::move(child));
    return children.back();
  }
  Record& Add(std::string childName, std::vector<Value> childValues = {}) {
    return Add(Record(std::move(childName), std::move(childValues)));
  }
  // Appends a value; returns this record.
  Record& Push(Value value) {
    values.push_back(std::move(value));
    return *this;
  }
  Record& I(int32_t v) { return Push(Int{v}); }
  Record& L(int64_t v) { return Push(Long{v}); }
  Record& D(double v) { return Push(Real{v}); }
  Record& S(std::string v) { return Push(Text{std::move(v)}); }
  Record& R(std::string v) { return Push(Raw{std::move(v)}); }
  Record& C(char v) { return Push(Word{v}); }
};

inline Record N(std::string name, std::vector<Value> values = {},
                std::vector<Record> children = {}) {
  return Record(std::move(name), std::move(values), std::move(children));
}

// The bits of `f`.
inline uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Every raw array of `records` and their children set to be deflated.
inline void DeflateEveryArray(std::vector<Record>* records) {
  for (Record& record : *records) {
    for (Value& value : record.values) {
      if (auto* v = std::get_if<Longs>(&value)) v->deflate = true;
      if (auto* v = std::get_if<Reals>(&value)) v->deflate = true;
      if (auto* v = std::get_if<AttrData>(&value)) v->deflate = true;
    }
    DeflateEveryArray(&record.children);
  }
}

// ---- ASCII.

// `v` to 17 significant digits, as ASCII files here write numbers.
inline std::string AsciiNumber(double v) {
  std::ostringstream text;
  text.precision(17);
  text << v;
  return text.str();
}

// How an ASCII file is laid out. The default: numbers to 17 digits, array
// elements on an indented `a:` line, "Name:  {" for a body, and a body on
// every record without values too. `AsGiven()` gives bodies only where
// `HasBody`, as FBX writers do. `Compact()` is the short form: shortest
// numbers that read back the same, unindented `a:` lines, "Name: {" for a
// body without values, and bodies only where `HasBody`.
struct AsciiStyle {
  bool shortestNumbers = false;
  bool indentArrays = true;
  bool tightEmptyBody = false;
  bool bodyWithoutValues = true;

  static AsciiStyle Compact() { return {true, false, true, false}; }
  static AsciiStyle AsGiven() { return {false, true, false, false}; }
};

class AsciiWriter {
 public:
  explicit AsciiWriter(AsciiStyle style) : style_(style) {}

  void Write(const Record& record, int depth) {
    const std::string indent(depth, '\t');
    out_ += indent + record.name + ": ";
    for (size_t i = 0; i < record.values.size(); ++i) {
      if (i) out_ += ", ";
      WriteValue(record.values[i], indent);
    }
    if (record.HasBody() ||
        (style_.bodyWithoutValues && record.values.empty())) {
      out_ += style_.tightEmptyBody && record.values.empty() ? "{\n" : " {\n";
      for (const Record& child : record.children) Write(child, depth + 1);
      out_ += indent + "}";
    }
    out_ += '\n';
  }

  std::string Take() { return std::move(out_); }

 private:
  template <typename T>
  void Number(T v) {
    if (style_.shortestNumbers) {
      char text[64];
      const auto result = std::to_chars(text, text + sizeof text, v);
      out_.append(text, result.ptr);
    } else if constexpr (std::is_floating_point_v<T>) {
      out_ += AsciiNumber(v);
    } else {
      out_ += std::to_string(v);
    }
  }

  // An array that states `stated` elements and holds `count`.
  template <typename Each>
  void Array(size_t stated, size_t count, const std::string& indent,
             Each&& each) {
    out_ += '*' + std::to_string(stated) + " {\n";
    out_ += style_.indentArrays ? indent + "\ta: " : std::string("a: ");
    for (size_t k = 0; k < count; ++k) {
      if (k) out_ += ',';
      each(k);
    }
    out_ += '\n' + (style_.indentArrays ? indent : std::string()) + '}';
  }

  void WriteValue(const Value& value, const std::string& indent) {
    if (const auto* v = std::get_if<Int>(&value)) Number(v->v);
    if (const auto* v = std::get_if<Long>(&value)) Number(v->v);
    if (const auto* v = std::get_if<Real>(&value)) Number(v->v);
    if (const auto* v = std::get_if<Short>(&value)) Number(v->v);
    if (const auto* v = std::get_if<Float>(&value)) {
      Number(static_cast<double>(v->v));
    }
    if (const auto* v = std::get_if<Text>(&value)) out_ += '"' + v->v + '"';
    if (const auto* v = std::get_if<ObjectName>(&value)) {
      out_ += '"' + v->className + "::" + v->name + '"';
    }
    if (const auto* v = std::get_if<Word>(&value)) out_ += v->v;
    if (const auto* v = std::get_if<Longs>(&value)) {
      Array(v->v.size(), v->v.size(), indent,
            [&](size_t k) { Number(v->v[k]); });
    }
    if (const auto* v = std::get_if<Reals>(&value)) {
      Array(v->v.size(), v->v.size(), indent, [&](size_t k) {
        if (v->type == 'f' && style_.shortestNumbers) {
          Number(static_cast<float>(v->v[k]));
        } else {
          Number(v->v[k]);
        }
      });
    }
    if (const auto* v = std::get_if<AttrData>(&value)) {
      Array(v->v.size(), v->v.size(), indent, [&](size_t k) {
        const AttrItem& item = v->v[k];
        if (item.word) {
          Number(item.bits);
        } else {
          Number(static_cast<int32_t>(FloatBits(item.number)));
        }
      });
    }
    if (const auto* v = std::get_if<Packed>(&value)) {
      Array(v->count, 1, indent, [&](size_t) { out_ += '0'; });
    }
    if (std::holds_alternative<Raw>(value) ||
        std::holds_alternative<DeflatedZeros>(value)) {
      throw std::invalid_argument(
          "raw bytes and deflated zeros are binary only");
    }
  }

  AsciiStyle style_;
  std::string out_;
};

// The records `top` as ASCII text, each at `depth` tabs.
inline std::string AsciiRecords(const std::vector<Record>& top,
                                AsciiStyle style = {}, int depth = 0) {
  AsciiWriter writer(style);
  for (const Record& record : top) writer.Write(record, depth);
  return writer.Take();
}

// The top-level records as an ASCII file of `version` (7400, 6100 ...).
inline std::string AsciiFile(const std::vector<Record>& top, int version,
                             AsciiStyle style = {}) {
  std::ostringstream head;
  head << "; FBX " << version / 1000 << '.' << version / 100 % 10 << '.'
       << version % 100 / 10 << " project file\n";
  return head.str() + AsciiRecords(top, style);
}

// ---- Binary.

inline void AppendLittle(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

inline std::string Little(uint64_t value, int bytes) {
  std::string out;
  AppendLittle(&out, value, bytes);
  return out;
}

// `raw` deflated with zlib at `level` (Z_DEFAULT_COMPRESSION by default).
inline std::string Deflate(const std::string& raw,
                           int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), level) != Z_OK) {
    throw std::runtime_error("zlib could not deflate an array");
  }
  out.resize(size);
  return out;
}

// The size of one element of an array of `type` (b i l f d).
inline uint64_t ElementSize(char type) {
  return type == 'b' ? 1 : type == 'i' || type == 'f' ? 4 : 8;
}

// Appends `zeros` deflated, a megabyte of zeros at a time: the type, the
// count, encoding 1, the deflated size and the data.
inline void AppendDeflatedZeros(std::string* out, const DeflatedZeros& zeros) {
  out->push_back(zeros.type);
  AppendLittle(out, zeros.count, 4);
  AppendLittle(out, 1, 4);
  const size_t sizeAt = out->size();
  AppendLittle(out, 0, 4);
  const size_t dataStart = out->size();
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib could not start deflating");
  }
  std::vector<Bytef> input(size_t{1} << 20, 0);
  std::vector<Bytef> output(size_t{1} << 16);
  uint64_t left = zeros.count * ElementSize(zeros.type);
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    if (stream.avail_in == 0 && left > 0) {
      const uint64_t take = std::min<uint64_t>(left, input.size());
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(take);
      left -= take;
    }
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    result = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_ERROR) {
      deflateEnd(&stream);
      throw std::runtime_error("zlib could not deflate an array");
    }
    out->append(reinterpret_cast<const char*>(output.data()),
                output.size() - stream.avail_out);
  }
  deflateEnd(&stream);
  const std::string size = Little(out->size() - dataStart, 4);
  out->replace(sizeAt, 4, size);
}

// An array of `type` holding `count` elements whose bytes are `raw`:
// stored raw (encoding 0) or deflated at `level` (encoding 1).
inline void AppendArray(std::string* out, char type, size_t count,
                        const std::string& raw, bool deflate,
                        int level = Z_DEFAULT_COMPRESSION) {
  const std::string data = deflate ? Deflate(raw, level) : raw;
  out->push_back(type);
  AppendLittle(out, count, 4);
  AppendLittle(out, deflate ? 1 : 0, 4);
  AppendLittle(out, data.size(), 4);
  out->append(data);
}

// The elements of the array `value` (Longs, Reals or AttrData) as a
// binary file stores them, before any deflating.
inline std::string ArrayElements(const Value& value) {
  std::string raw;
  if (const auto* v = std::get_if<Longs>(&value)) {
    for (int64_t x : v->v) {
      if (v->type == 'b') {
        raw.push_back(static_cast<char>(x != 0));
      } else {
        AppendLittle(&raw, static_cast<uint64_t>(x), v->type == 'i' ? 4 : 8);
      }
    }
  } else if (const auto* v = std::get_if<Reals>(&value)) {
    for (double x : v->v) {
      if (v->type == 'f') {
        AppendLittle(&raw, FloatBits(static_cast<float>(x)), 4);
      } else {
        uint64_t bits;
        std::memcpy(&bits, &x, 8);
        AppendLittle(&raw, bits, 8);
      }
    }
  } else if (const auto* v = std::get_if<AttrData>(&value)) {
    for (const AttrItem& item : v->v) {
      AppendLittle(&raw, item.word ? item.bits : FloatBits(item.number), 4);
    }
  }
  return raw;
}

inline void AppendBinaryValue(std::string* out, const Value& value) {
  if (const auto* v = std::get_if<Int>(&value)) {
    *out += 'I' + Little(static_cast<uint32_t>(v->v), 4);
  } else if (const auto* v = std::get_if<Long>(&value)) {
    *out += 'L' + Little(static_cast<uint64_t>(v->v), 8);
  } else if (const auto* v = std::get_if<Real>(&value)) {
    uint64_t bits;
    std::memcpy(&bits, &v->v, 8);
    *out += 'D' + Little(bits, 8);
  } else if (const auto* v = std::get_if<Short>(&value)) {
    *out += 'Y' + Little(static_cast<uint16_t>(v->v), 2);
  } else if (const auto* v = std::get_if<Float>(&value)) {
    *out += 'F' + Little(FloatBits(v->v), 4);
  } else if (const auto* v = std::get_if<Text>(&value)) {
    *out += 'S' + Little(v->v.size(), 4) + v->v;
  } else if (const auto* v = std::get_if<Raw>(&value)) {
    *out += 'R' + Little(v->v.size(), 4) + v->v;
  } else if (const auto* v = std::get_if<ObjectName>(&value)) {
    const std::string text = v->name + std::string("\0\1", 2) + v->className;
    *out += 'S' + Little(text.size(), 4) + text;
  } else if (const auto* v = std::get_if<Word>(&value)) {
    *out += std::string("C") + v->v;
  } else if (const auto* v = std::get_if<Packed>(&value)) {
    *out += v->type + Little(v->count, 4) + Little(1, 4) +
            Little(v->data.size(), 4) + v->data;
  } else if (const auto* v = std::get_if<DeflatedZeros>(&value)) {
    AppendDeflatedZeros(out, *v);
  } else if (const auto* v = std::get_if<Longs>(&value)) {
    AppendArray(out, v->type, v->v.size(), ArrayElements(value), v->deflate);
  } else if (const auto* v = std::get_if<Reals>(&value)) {
    AppendArray(out, v->type, v->v.size(), ArrayElements(value), v->deflate);
  } else if (const auto* v = std::get_if<AttrData>(&value)) {
    AppendArray(out, 'f', v->v.size(), ArrayElements(value), v->deflate);
  }
}

// One value as a binary record stores it: its type letter and its bytes.
inline std::string BinaryValue(const Value& value) {
  std::string out;
  AppendBinaryValue(&out, value);
  return out;
}

// Appends `record` at the end of `out`, whose offsets are `wide` (64-bit)
// or not. Throws when a narrow offset would pass 4 GiB.
inline void AppendBinaryRecord(std::string* out, const Record& record,
                               bool wide) {
  const int width = wide ? 8 : 4;
  const size_t start = out->size();
  out->append(3 * width, '\0');
  out->push_back(static_cast<char>(record.name.size()));
  out->append(record.name);
  const size_t valuesStart = out->size();
  for (const Value& value : record.values) AppendBinaryValue(out, value);
  const size_t valuesEnd = out->size();
  for (const Record& child : record.children) {
    AppendBinaryRecord(out, child, wide);
  }
  if (record.HasBody()) out->append(3 * width + 1, '\0');
  if (!wide && out->size() > UINT32_MAX) {
    throw std::invalid_argument(
        "the file passes 4 GiB, which 32-bit record offsets cannot address");
  }
  out->replace(start, width, Little(out->size(), width));
  out->replace(start + width, width, Little(record.values.size(), width));
  out->replace(start + 2 * width, width,
               Little(valuesEnd - valuesStart, width));
}

// The top-level records as a binary file of `version`, ending at the
// top-level null record.
inline std::string BinaryFile(const std::vector<Record>& top,
                              uint32_t version) {
  const bool wide = version >= 7500;
  std::string file("Kaydara FBX Binary  \0\x1a\0", 23);
  AppendLittle(&file, version, 4);
  for (const Record& record : top) AppendBinaryRecord(&file, record, wide);
  file.append(wide ? 25 : 13, '\0');
  return file;
}

// What FBX writers put after the top-level null record (readers take the
// file as ending there): `id` (16 bytes), zeros up to a multiple of 16
// bytes (16 more when there already, if `fullBlockWhenAligned`), four
// zeros, the version, 120 zeros and the closing magic.
inline void AppendFooter(std::string* file, uint32_t version,
                         const std::string& id, bool fullBlockWhenAligned) {
  *file += id;
  const size_t pad = 16 - file->size() % 16;
  file->append(pad == 16 && !fullBlockWhenAligned ? 0 : pad, '\0');
  AppendLittle(file, 0, 4);
  AppendLittle(file, version, 4);
  file->append(120, '\0');
  *file += std::string(
      "\xf8\x5a\x8c\x6a\xde\xf5\xd9\x7e\xec\xe9\x0c\xe3\x75\x8f\x29\x0b", 16);
}

// ---- Binary, record by record.

// Binary FBX written record by record, for tests that need what a tree of
// records cannot say: where each record starts (to name or damage it), a
// record closed with or without its null record whatever it holds, and
// property bytes or array headers as given. Arrays are deflated at the
// best compression.
//
//   BinaryFbxWriter writer(7400);
//   writer.Begin("Objects").Begin("Model").L(1).S("a\0\x01Model").End().End();
//   std::string bytes = writer.Finish();
class BinaryFbxWriter {
 public:
  explicit BinaryFbxWriter(uint32_t version)
      : wide_(version >= 7500), out_("Kaydara FBX Binary  \0\x1a\0", 23) {
    AppendLittle(&out_, version, 4);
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
    out_.append(3 * Width(), '\0');
    out_.push_back(static_cast<char>(name.size()));
    out_.append(name);
    record.propertyStart = out_.size();
    open_.push_back(record);
    return *this;
  }

  BinaryFbxWriter& C(uint8_t byte) {
    return Put(Word{static_cast<char>(byte)});
  }
  BinaryFbxWriter& Y(int16_t v) { return Put(Short{v}); }
  BinaryFbxWriter& I(int32_t v) { return Put(Int{v}); }
  BinaryFbxWriter& L(int64_t v) { return Put(Long{v}); }
  BinaryFbxWriter& F(float v) { return Put(Float{v}); }
  BinaryFbxWriter& D(double v) { return Put(Real{v}); }
  BinaryFbxWriter& S(std::string_view text) {
    return Put(Text{std::string(text)});
  }
  BinaryFbxWriter& R(std::string_view data) {
    return Put(Raw{std::string(data)});
  }

  // An array of type b i l f d holding `elements` (converted to the type),
  // raw or deflated with zlib.
  template <typename T>
  BinaryFbxWriter& Array(char type, const std::vector<T>& elements,
                         bool deflate) {
    Value value;
    if (type == 'b' || type == 'i' || type == 'l') {
      Longs integers{{}, type};
      for (const T& element : elements) {
        integers.v.push_back(type == 'b' ? int64_t{element != 0}
                             : type == 'i'
                                 ? int64_t{static_cast<int32_t>(element)}
                                 : static_cast<int64_t>(element));
      }
      value = std::move(integers);
    } else if (type == 'f' || type == 'd') {
      Reals numbers{{}, type};
      for (const T& element : elements) {
        numbers.v.push_back(type == 'f' ? static_cast<float>(element)
                                        : static_cast<double>(element));
      }
      value = std::move(numbers);
    } else {
      throw std::invalid_argument("not an array type");
    }
    StartProperty();
    AppendArray(&out_, type, elements.size(), ArrayElements(value), deflate,
                Z_BEST_COMPRESSION);
    return *this;
  }

  // An array property with the given header fields and data, as they are.
  BinaryFbxWriter& ArrayBytes(char type, uint32_t count, uint32_t encoding,
                              std::string_view data) {
    StartProperty();
    out_.push_back(type);
    AppendLittle(&out_, count, 4);
    AppendLittle(&out_, encoding, 4);
    AppendLittle(&out_, data.size(), 4);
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
    Patch(record.header, out_.size());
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

 private:
  struct Open {
    size_t header = 0;
    size_t propertyStart = 0;
    uint64_t properties = 0;
    bool propertiesClosed = false;
    bool hasChildren = false;
  };

  int Width() const { return wide_ ? 8 : 4; }
  void Patch(size_t at, uint64_t value) {
    out_.replace(at, Width(), Little(value, Width()));
  }
  void StartProperty() {
    if (open_.empty() || open_.back().propertiesClosed) {
      throw std::logic_error("properties go before children");
    }
    ++open_.back().properties;
  }
  BinaryFbxWriter& Put(const Value& value) {
    StartProperty();
    AppendBinaryValue(&out_, value);
    return *this;
  }
  void CloseProperties(Open& record) {
    if (record.propertiesClosed) return;
    record.propertiesClosed = true;
    Patch(record.header + Width(), record.properties);
    Patch(record.header + 2 * Width(), out_.size() - record.propertyStart);
  }

  bool wide_;
  std::string out_;
  std::vector<Open> open_;
  std::vector<size_t> offsets_;
};

}  // namespace kin::test::fbx_records

#endif  // KIN_TESTS_SUPPORT_FBX_RECORDS_H_
