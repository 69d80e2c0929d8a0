/*
 * Reads an FBX file's clip windows and writes a copy of the file with one extra null model keyed
 * over given spans. ClipWindows lists the takes of the Takes section, and for a 7.x file the
 * animation stacks instead, each stack's times taken from its own properties, else its take, else
 * the stack template. WithWindowNull builds the records to add into an Addition (Records7 for 7.x,
 * RecordsOld otherwise), then splices them in. AsciiCopy inserts text at offsets found by Blocks.
 * BinaryCopy parses every record with RawReader, appends the converted new ones and rewrites the
 * whole file through BinaryFbxWriter, padding the footer again.
 */
#include "referee_window.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "fbx_test_file.h"
#include "referee_document.h"
#include "tests/support/fbx_records.h"

namespace fbx_referee {
namespace {

using fbx_reference::Document;
using fbx_reference::Node;
using fbx_test_file::Record;

// Every failure in this file surfaces as a std::runtime_error with this prefix.
[[noreturn]] void Fail(const std::string& why) {
  throw std::runtime_error("the windowed copy: " + why);
}

// The `P` record called `name` in `properties` (a Properties70), or null.
const Node* FindProperty(const Node* properties, const std::string& name) {
  // A missing block (a stack without Properties70, no template) yields null, so ClipWindows falls
  // through to its next source.
  if (properties == nullptr) return nullptr;
  for (const Node& p : properties->children) {
    // Only P records whose first value is the name match; P records without values are skipped
    // rather than read.
    if (p.name == "P" && !p.values.empty() && p.TextAt(0) == name) return &p;
  }
  return nullptr;
}

// The Properties70 of the AnimationStack template, or null.
const Node* StackTemplate(const Document& document) {
  const Node* definitions = document.Top("Definitions");
  if (definitions == nullptr) return nullptr;
  for (const Node& type : definitions->children) {
    if (type.name != "ObjectType" || type.values.empty() ||
        type.TextAt(0) != "AnimationStack") {
      continue;
    }
    // Only the first AnimationStack ObjectType is consulted: if it lacks a PropertyTemplate the
    // result is null even when a later one has one.
    const Node* found = type.Child("PropertyTemplate");
    return found ? found->Child("Properties70") : nullptr;
  }
  return nullptr;
}

// ---- The records to add, for either encoding.

struct Addition {
  std::vector<Record> objects;      // into Objects (or the top level, FBX 5)
  std::vector<Record> connections;  // into Connections
  // One per take, in take order (none for a take whose span is empty).
  std::vector<std::optional<Record>> takeModels;
  bool topLevelModel = false;  // FBX 5: models at the top level
};

// Keys of the null as FBX 6 and older store them (the take's channels).
Record TakeModel(const std::string& name, int64_t from, int64_t to) {
  // The take entry of FBX 6 and older: channel T where only X is keyed, from 0 at `from` to 1 at
  // `to`.
  Record model("Model");
  model.S(name);
  model.Add("Version").D(1.1);
  Record& transform = model.Add("Channel").S("Transform");
  Record& t = transform.Add("Channel").S("T");
  const char* axes[] = {"X", "Y", "Z"};
  for (const char* axis : axes) {
    Record& channel = t.Add("Channel").S(axis);
    channel.Add("Default").D(0);
    if (std::string(axis) != "X") continue;
    channel.Add("KeyVer").I(4005);
    channel.Add("KeyCount").I(2);
    // Two keys as KeyCount states, each as time, value and interpolation 'L'.
    channel.Add("Key").L(from).D(0).C('L').L(to).D(1).C('L');
  }
  t.Add("LayerType").I(1);
  return model;
}

// The 7.x records: the null, and per stack a curve node on its translation
// in the stack's first layer with one curve on X.
Addition Records7(const Document& document, bool binary,
                  const std::vector<std::pair<int64_t, int64_t>>& spans) {
  const Node* objects = document.Top("Objects");
  const Node* connections = document.Top("Connections");
  if (objects == nullptr || connections == nullptr) {
    Fail("the file has no Objects or Connections section");
  }
  // Ends one above the largest object id, so every id handed out below is new; ids 5, 900 and 12
  // give next 901 and a null with id 901.
  int64_t next = 1;
  std::map<int64_t, std::string> kinds;
  std::vector<int64_t> stacks;
  for (const Node& object : objects->children) {
    if (object.values.empty()) continue;
    const int64_t id = object.IntegerAt(0);
    next = std::max(next, id + 1);
    kinds[id] = object.name;
    // Stacks in Objects order; spans[s] below goes to the s-th one.
    if (object.name == "AnimationStack") stacks.push_back(id);
  }
  // Each stack's first layer: the first layer connected to it.
  std::map<int64_t, int64_t> baseLayer;
  for (const Node& c : connections->children) {
    // Only OO connections with at least three values count; OP connections never name a layer
    // here.
    if (c.name != "C" || c.values.size() < 3 || c.TextAt(0) != "OO") continue;
    const int64_t child = c.IntegerAt(1), parent = c.IntegerAt(2);
    // operator[] gives unknown ids an empty kind, which never matches; the first layer connected
    // to a parent wins.
    if (kinds[child] == "AnimationLayer" && !baseLayer.count(parent)) {
      baseLayer[parent] = child;
    }
  }
  Addition add;
  // The null takes the first fresh id and is connected OO to 0, the scene root.
  const int64_t null = next++;
  Record model("Model");
  model.L(null)
      .S(fbx_test_file::ObjectName(kWindowNull, "Model", binary))
      .S("Null");
  model.Add("Version").I(232);
  // Marked as having a body although it has no children, so it is written as an empty block (in
  // binary, Raw turns HasBody into an end mark).
  model.Add("Properties70").body = true;
  add.objects.push_back(model);
  add.connections.emplace_back("C");
  add.connections.back().S("OO").L(null).L(0);
  // Spans beyond the stacks, or stacks beyond the spans, are ignored.
  for (size_t s = 0; s < spans.size() && s < stacks.size(); ++s) {
    const auto [from, to] = spans[s];
    // An empty or reversed span adds nothing, so a stack without a layer fails only when its span
    // is non-empty.
    if (to <= from) continue;
    const auto layer = baseLayer.find(stacks[s]);
    if (layer == baseLayer.end()) {
      Fail("animation stack " + std::to_string(stacks[s]) + " has no layer");
    }
    const int64_t node = next++, curve = next++;
    Record n("AnimationCurveNode");
    n.L(node).S(fbx_test_file::ObjectName("T", "AnimCurveNode", binary)).S("");
    Record& p = n.Add("Properties70");
    for (const char* component : {"d|X", "d|Y", "d|Z"}) {
      p.Add("P").S(component).S("Number").S("").S("A").D(0);
    }
    add.objects.push_back(n);
    Record c("AnimationCurve");
    c.L(curve).S(fbx_test_file::ObjectName("", "AnimCurve", binary)).S("");
    c.Add("Default").D(0);
    c.Add("KeyVer").I(4009);
    // Two keys, 0 at `from` and 1 at `to`, sharing one linear flag and one set of four zero data
    // words, which the reference count of 2 spreads over both keys.
    const fbx_test_file::Longs times{{from, to}};
    const fbx_test_file::Reals values{{0, 1}, 'f'};
    const fbx_test_file::Longs flags{{fbx_test_file::kLinear}, 'i'};
    fbx_test_file::AttrData data;
    data.v.assign(4, fbx_test_file::DataWord(0));
    const fbx_test_file::Longs counts{{2}, 'i'};
    c.Add("KeyTime").Push(times);
    c.Add("KeyValueFloat").Push(values);
    c.Add("KeyAttrFlags").Push(flags);
    c.Add("KeyAttrDataFloat").Push(data);
    c.Add("KeyAttrRefCount").Push(counts);
    add.objects.push_back(c);
    const auto connect = [&](int64_t child, int64_t parent,
                             const std::string& property) {
      Record& r = add.connections.emplace_back("C");
      r.S(property.empty() ? "OO" : "OP").L(child).L(parent);
      if (!property.empty()) r.S(property);
    };
    // The node hangs under the stack's first layer, drives the null's Lcl Translation, and the
    // curve feeds its d|X.
    connect(node, layer->second, "");
    connect(node, null, "Lcl Translation");
    connect(curve, node, "d|X");
  }
  return add;
}

// The FBX 6 and 5 records: the null, its connection to the scene (6.x),
// and its keys in every take.
Addition RecordsOld(const Document& document, bool binary,
                    const std::vector<std::pair<int64_t, int64_t>>& spans) {
  Addition add;
  // Below 6000 the file is laid out as FBX 5: bare names, a Type record and models at the top
  // level.
  const bool five = FileVersion(document) < 6000;
  const std::string name =
      five ? kWindowNull
           : fbx_test_file::ObjectName(kWindowNull, "Model", binary);
  Record model("Model");
  model.S(name);
  if (!five) model.S("Null");
  model.Add("Version").I(five ? 194 : 232);
  if (five) model.Add("Type").S("Null");
  model.Add("TypeFlags").S("Null");
  add.objects.push_back(model);
  // A 6.x file without an Objects section also gets its model at the top level, and then no
  // Connect record.
  add.topLevelModel = five || document.Top("Objects") == nullptr;
  if (!add.topLevelModel) {
    add.connections.emplace_back("Connect");
    add.connections.back().S("OO").S(name).S(
        fbx_test_file::ObjectName("Scene", "Model", binary));
  }
  // One entry per span, nullopt for an empty one, so take i in both copies still pairs with
  // spans[i].
  for (const auto& [from, to] : spans) {
    add.takeModels.push_back(
        to > from ? std::optional(TakeModel(name, from, to)) : std::nullopt);
  }
  return add;
}

// ---- ASCII: lines inserted.

// A block of an ASCII file: where its body starts (after the line that
// opens it) and where the line holding its closing brace starts.
struct Block {
  std::string path;  // "Takes/Take"
  size_t body = 0;
  size_t close = 0;
};

// Returns the blocks in the order they close, so a block comes after those nested in it; siblings
// keep their file order.
std::vector<Block> Blocks(const std::string& text) {
  std::vector<Block> blocks, open;
  size_t lineStart = 0;
  // The quote state is not reset at a line end; braces and semicolons inside quotes are ignored.
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      lineStart = i + 1;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == ';') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else if (c == '{') {
      // The name is the opening line up to its first colon, leading blanks removed: "\tTake:
      // \"Take 001\" {" gives "Take".
      const std::string line = text.substr(lineStart, i - lineStart);
      std::string name = line.substr(0, line.find(':'));
      name.erase(0, name.find_first_not_of(" \t\r"));
      Block block;
      block.path = open.empty() ? name : open.back().path + "/" + name;
      const size_t end = text.find('\n', i);
      // The body starts after the newline that ends the opening line, or at the end of the text.
      block.body = end == std::string::npos ? text.size() : end + 1;
      open.push_back(block);
    } else if (c == '}' && !open.empty()) {
      // The start of the closing brace's line, so text inserted there lands inside the block,
      // after its last child.
      open.back().close = lineStart;
      blocks.push_back(open.back());
      open.pop_back();
    }
  }
  return blocks;
}

// Depth is the nesting the records are written at: 0 top level, 1 inside Objects or Connections, 2
// inside a Take.
std::string AsciiText(const std::vector<Record>& records, int depth) {
  return kin::test::fbx_records::AsciiRecords(
      records, kin::test::fbx_records::AsciiStyle::AsGiven(), depth);
}

std::string AsciiCopy(const std::string& text, const Addition& add) {
  std::vector<Block> blocks = Blocks(text);
  std::vector<std::pair<size_t, std::string>> inserts;
  // The first block, in closing order, with exactly this path.
  const auto first = [&](const std::string& path) -> const Block* {
    for (const Block& b : blocks) {
      if (b.path == path) return &b;
    }
    return nullptr;
  };
  if (add.topLevelModel) {
    const Block* takes = first("Takes");
    if (takes == nullptr) Fail("the file has no Takes section");
    // The start of the Takes line: the line before its body.
    const size_t line = text.rfind('\n', takes->body - 2);
    inserts.emplace_back(line == std::string::npos ? 0 : line + 1,
                         AsciiText(add.objects, 0));
  } else {
    const Block* objects = first("Objects");
    const Block* connections = first("Connections");
    if (objects == nullptr || connections == nullptr) {
      Fail("the file has no Objects or Connections section");
    }
    // Inserted at the start of each body, ahead of the existing children.
    inserts.emplace_back(objects->body, AsciiText(add.objects, 1));
    inserts.emplace_back(connections->body, AsciiText(add.connections, 1));
  }
  size_t take = 0;
  for (const Block& b : blocks) {
    // Take blocks are counted in file order; takes beyond takeModels get nothing.
    if (b.path != "Takes/Take" || take >= add.takeModels.size()) continue;
    const auto& model = add.takeModels[take++];
    if (model) inserts.emplace_back(b.close, AsciiText({*model}, 2));
  }
  // Applying the inserts from the highest offset down keeps the offsets still to apply valid.
  std::sort(inserts.begin(), inserts.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string out = text;
  for (const auto& [at, lines] : inserts) out.insert(at, lines);
  return out;
}

// ---- Binary: the records again, with the new ones and new offsets.

struct RawRecord {
  std::string name;
  std::string values;  // the value bytes as they are
  // The number of values in `values`.
  uint64_t count = 0;
  std::vector<RawRecord> children;
  bool endMark = false;  // its children end with a record of zeros
};

class RawReader {
 public:
  // The version is the little-endian word at bytes 23 to 26; from 7500 the offset, count and
  // length fields are 8 bytes wide. data_ is declared before wide_, so it is set when Unsigned
  // runs here.
  explicit RawReader(const std::string& bytes)
      : data_(bytes), wide_(Unsigned(23, 4) >= 7500) {}

  // The top-level records; `*footer` is where the bytes after their end
  // mark start.
  std::vector<RawRecord> Top(size_t* footer) {
    std::vector<RawRecord> top;
    bool ended = false;
    *footer = List(27, data_.size(), &top, &ended);
    if (!ended) Fail("the file's records have no end mark");
    return top;
  }

 private:
  // Little-endian read of `bytes` bytes, failing rather than reading past the data.
  uint64_t Unsigned(size_t at, int bytes) const {
    if (at + bytes > data_.size()) Fail("a record runs past the end");
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      v = (v << 8) | static_cast<unsigned char>(data_[at + i]);
    }
    return v;
  }

  // Parses the sibling records between `at` and `end`. Each header holds the record's end offset,
  // value count and value length (each `width` bytes), then a one-byte name length. Returns the
  // offset after the zero end record, or where the siblings stopped if there is none.
  size_t List(size_t at, size_t end, std::vector<RawRecord>* out, bool* ended) {
    const int width = wide_ ? 8 : 4;
    const size_t header = 3 * width + 1;
    while (at + header <= end) {
      const uint64_t recordEnd = Unsigned(at, width);
      if (recordEnd == 0) {
        *ended = true;
        return at + header;
      }
      // The end offset must move forward and stay inside the parent, which makes the recursion
      // stop.
      if (recordEnd <= at || recordEnd > end) Fail("a damaged record");
      RawRecord r;
      r.count = Unsigned(at + width, width);
      const uint64_t length = Unsigned(at + 2 * width, width);
      const size_t nameLength =
          static_cast<size_t>(Unsigned(at + 3 * width, 1));
      r.name = data_.substr(at + header, nameLength);
      const size_t values = at + header + nameLength;
      r.values = data_.substr(values, length);
      // The children run from the end of the values to the record's end; a record whose values
      // fill it reads no children and gets no end mark.
      const size_t after =
          List(values + length, recordEnd, &r.children, &r.endMark);
      // The children, with any end mark, must fill the record exactly.
      if (after != recordEnd) Fail("a record's children do not fill it");
      out->push_back(std::move(r));
      at = recordEnd;
    }
    return at;
  }

  const std::string& data_;
  bool wide_;
};

// Encodes each value with BinaryValue, so a new record can be written like one read from the file.
RawRecord Raw(const Record& record) {
  RawRecord r;
  r.name = record.name;
  for (const auto& v : record.values) {
    r.values += kin::test::fbx_records::BinaryValue(v);
  }
  r.count = record.values.size();
  for (const Record& child : record.children) r.children.push_back(Raw(child));
  r.endMark = record.HasBody();
  return r;
}

// The value bytes go out as read, with their count; endMark tells EndAs whether the record closes
// with an end mark.
void Emit(const RawRecord& r, kin::test::fbx_records::BinaryFbxWriter& writer) {
  writer.Begin(r.name);
  if (r.count > 0) writer.RawProperty(r.values, r.count);
  for (const RawRecord& child : r.children) Emit(child, writer);
  writer.EndAs(r.endMark);
}

// Zeros after the footer's 16-byte id up to a multiple of 16 (16 where
// the id ends on one).
size_t FooterPadding(size_t footerStart) {
  // A footer starting at 100 gives (116 % 16) = 4 and so 12 zeros; one starting at 96 gives 16.
  return 16 - (footerStart + 16) % 16;
}

std::string BinaryCopy(const std::string& bytes, const Addition& add,
                       bool changed) {
  RawReader reader(bytes);
  size_t footer = 0;
  // The file is always parsed and written anew, even with nothing to add.
  std::vector<RawRecord> top = reader.Top(&footer);
  if (changed) {
    const auto into = [&](const std::string& name,
                          const std::vector<Record>& records) {
      for (RawRecord& r : top) {
        if (r.name != name) continue;
        for (const Record& record : records) r.children.push_back(Raw(record));
        // A section that gains children needs an end mark, even if it had none.
        r.endMark = true;
        return;
      }
      // Only the first record with this name receives the records.
      Fail("the file has no " + name + " section");
    };
    if (add.topLevelModel) {
      const auto takes =
          std::find_if(top.begin(), top.end(),
                       [](const RawRecord& r) { return r.name == "Takes"; });
      std::vector<RawRecord> models;
      for (const Record& record : add.objects) models.push_back(Raw(record));
      // Before Takes at the top level; with no Takes, find_if gives end() and the models go last.
      top.insert(takes, models.begin(), models.end());
    } else {
      into("Objects", add.objects);
      into("Connections", add.connections);
    }
    size_t take = 0;
    for (RawRecord& r : top) {
      if (r.name != "Takes") continue;
      for (RawRecord& t : r.children) {
        if (t.name != "Take" || take >= add.takeModels.size()) continue;
        const auto& model = add.takeModels[take++];
        if (!model) continue;
        t.children.push_back(Raw(*model));
        t.endMark = true;
      }
    }
  }
  uint32_t version = 0;
  // The same header version word RawReader reads, passed on to the writer.
  for (int i = 3; i >= 0; --i) {
    version = (version << 8) | static_cast<unsigned char>(bytes[23 + i]);
  }
  kin::test::fbx_records::BinaryFbxWriter writer(version);
  for (const RawRecord& r : top) Emit(r, writer);
  // The footer: its id, padding to 16 bytes, the rest as it was.
  std::string tail = bytes.substr(footer);
  const size_t oldPad = FooterPadding(footer);
  // The padding is recomputed only if the tail holds the 16-byte id and the old padding, and that
  // padding is all zeros; otherwise the tail is kept byte for byte.
  if (tail.size() >= 16 + oldPad &&
      tail.find_first_not_of('\0', 16) >= 16 + oldPad) {
    // The footer's offset in the new file: the bytes written so far plus the header.
    const size_t at = writer.bytes().size() + writer.headerSize();
    tail = tail.substr(0, 16) + std::string(FooterPadding(at), '\0') +
           tail.substr(16 + oldPad);
  }
  return writer.Finish(tail);
}

}  // namespace

std::vector<ClipWindow> ClipWindows(const Document& document) {
  std::vector<ClipWindow> takes;
  if (const Node* section = document.Top("Takes")) {
    for (const Node& take : section->children) {
      if (take.name != "Take" || take.values.empty()) continue;
      ClipWindow w;
      w.name = take.TextAt(0);
      // A take without LocalTime keeps the window 0 to 0.
      if (const Node* time = take.Child("LocalTime")) {
        w.start = time->IntegerAt(0);
        w.stop = time->IntegerAt(1);
      }
      takes.push_back(w);
    }
  }
  // Before 7000 the takes are the clips.
  if (FileVersion(document) < 7000) return takes;
  std::vector<ClipWindow> stacks;
  const Node* objects = document.Top("Objects");
  // A 7.x file without Objects has no clips, whatever its takes hold.
  if (objects == nullptr) return stacks;
  const Node* stackTemplate = StackTemplate(document);
  for (const Node& object : objects->children) {
    if (object.name != "AnimationStack" || object.values.size() < 2) continue;
    ClipWindow w;
    w.name = BareName(object.TextAt(1));
    const Node* own = object.Child("Properties70");
    const auto take =
        std::find_if(takes.begin(), takes.end(),
                     [&](const auto& t) { return t.name == w.name; });
    // IntegerAt(4) is the P record's value after name, type, label and flags. A matching take wins
    // over the template even when it had no LocalTime, and then gives 0.
    const auto time = [&](const char* property, int64_t ClipWindow::*field) {
      if (const Node* p = FindProperty(own, property)) return p->IntegerAt(4);
      if (take != takes.end()) return (*take).*field;
      if (const Node* p = FindProperty(stackTemplate, property)) {
        return p->IntegerAt(4);
      }
      return int64_t{0};
    };
    w.start = time("LocalStart", &ClipWindow::start);
    w.stop = time("LocalStop", &ClipWindow::stop);
    stacks.push_back(w);
  }
  return stacks;
}

std::string WithWindowNull(
    const std::string& bytes, const Document& document,
    const std::vector<std::pair<int64_t, int64_t>>& spans) {
  // Nothing to add: a binary file is still rewritten with changed false, an ASCII file returned as
  // it was.
  if (spans.empty()) {
    return document.binary ? BinaryCopy(bytes, {}, false) : bytes;
  }
  const Addition add = FileVersion(document) >= 7000
                           ? Records7(document, document.binary, spans)
                           : RecordsOld(document, document.binary, spans);
  return document.binary ? BinaryCopy(bytes, add, true) : AsciiCopy(bytes, add);
}

}  // namespace fbx_referee
