// Every FBX sample in the shared samples folder parses, and what the file
// says about itself holds: the binary header's version equals
// FBXHeaderExtension/FBXVersion (or is 3000, in a 5.x file), the ASCII
// first line's version agrees, Objects and Connections exist (5.x: Model
// records at the top level), and every animation curve's key arrays and
// every take's key list decode to the count the file gives for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/import/fbx/fbx_document.h"

namespace kin::host::fbx {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMost = 1 << 24;

std::vector<fs::path> SampleFiles() {
  std::vector<fs::path> files;
  const fs::path folder = fs::path(KIN_SAMPLES_DIR) / "fbx";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".fbx") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every node below `node` (itself included) named `name`.
void Collect(const Node& node, std::string_view name,
             std::vector<const Node*>& out) {
  if (node.name() == name) out.push_back(&node);
  for (const Node& child : node.children()) Collect(child, name, out);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The comma-separated items of the node on 1-based line `line` (after its
// colon) and of the lines after it that start with a comma; when nothing
// follows the colon, of the lines after it up to one with a name (a colon)
// or a brace.
size_t ItemsFromLine(const std::vector<std::string_view>& lines,
                     uint64_t line) {
  std::string text(lines.at(line - 1));
  text = text.substr(text.find(':') + 1);
  const bool below = text.find_first_not_of(" \t\r") == std::string::npos;
  for (size_t next = line; next < lines.size(); ++next) {
    const std::string_view l = lines[next];
    const size_t first = l.find_first_not_of(" \t");
    const bool more = below
                          ? l.find_first_of(":{}") == std::string_view::npos
                          : first != std::string_view::npos && l[first] == ',';
    if (!more) break;
    text += l.substr(first == std::string_view::npos ? l.size() : first);
  }
  return static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1;
}

// The parent's children, found by a walk from the root.
std::vector<const Node*> Siblings(const Document& document, const Node& node) {
  std::vector<const Node*> stack{&document.root()};
  while (!stack.empty()) {
    const Node* parent = stack.back();
    stack.pop_back();
    std::vector<const Node*> children;
    bool found = false;
    for (const Node& child : parent->children()) {
      children.push_back(&child);
      found = found || &child == &node;
      stack.push_back(&child);
    }
    if (found) return children;
  }
  return {};
}

TEST(FbxSamples, EveryFileParsesAndStatesItsOwnVersion) {
  const auto files = SampleFiles();
  if (files.empty()) GTEST_SKIP() << "no FBX samples in " << KIN_SAMPLES_DIR;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string bytes = ReadFile(path);
    EXPECT_TRUE(LooksLikeFbx(std::string_view(bytes).substr(0, 64)));
    auto parsed = Document::Load(path.string());
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    const Document& document = *parsed.value();
    const bool binaryMagic = bytes.compare(0, 18, "Kaydara FBX Binary") == 0;
    EXPECT_EQ(document.binary(), binaryMagic);

    const Node* header = document.root().Child("FBXHeaderExtension");
    ASSERT_NE(header, nullptr);
    const Node* field = header->Child("FBXVersion");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->value(0), nullptr);
    EXPECT_EQ(field->value(0)->AsInt64(), document.version());
    if (binaryMagic) {
      const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
      const int headerVersion = b[23] | b[24] << 8 | b[25] << 16 | b[26] << 24;
      if (headerVersion == 3000) {
        EXPECT_TRUE(document.version() == 5000 || document.version() == 5800)
            << document.version();
      } else {
        EXPECT_EQ(document.version(), headerVersion);
      }
    } else {
      // "; FBX 7.5.0 project file"
      ASSERT_EQ(bytes.compare(0, 6, "; FBX "), 0);
      const int fromComment = (bytes[6] - '0') * 1000 + (bytes[8] - '0') * 100 +
                              (bytes[10] - '0') * 10;
      EXPECT_EQ(document.version(), fromComment);
    }
    const bool flat = document.version() < 6000;
    EXPECT_EQ(document.root().Child("Objects") != nullptr, !flat);
    EXPECT_EQ(document.root().Child("Connections") != nullptr, !flat);
    EXPECT_EQ(document.root().Child("Model") != nullptr, flat);
  }
}

TEST(FbxSamples, CurveKeysDecodeToTheirStatedCounts) {
  const auto files = SampleFiles();
  if (files.empty()) GTEST_SKIP() << "no FBX samples in " << KIN_SAMPLES_DIR;
  size_t curvesSeen = 0;
  size_t takeKeysSeen = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto parsed = Document::Load(path.string());
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    const Document& document = *parsed.value();
    // 7.x: AnimationCurve with KeyTime, KeyValueFloat, and per-key
    // attributes whose KeyAttrRefCount entries sum to the key count.
    std::vector<const Node*> curves;
    Collect(document.root(), "AnimationCurve", curves);
    for (const Node* curve : curves) {
      const Node* times = curve->Child("KeyTime");
      const Node* values = curve->Child("KeyValueFloat");
      if (times == nullptr) continue;
      ++curvesSeen;
      ASSERT_NE(values, nullptr) << document.Where(*curve);
      auto t = document.Integers(*times, 0, kMost);
      auto v = document.Numbers(*values, 0, kMost);
      ASSERT_TRUE(t.ok()) << t.error().message;
      ASSERT_TRUE(v.ok()) << v.error().message;
      EXPECT_EQ(t.value().size(), v.value().size()) << document.Where(*curve);
      EXPECT_EQ(t.value().size(), times->value(0)->ArrayCount());
      EXPECT_TRUE(std::is_sorted(t.value().begin(), t.value().end()));
      if (const Node* refs = curve->Child("KeyAttrRefCount")) {
        auto r = document.Integers(*refs, 0, kMost);
        ASSERT_TRUE(r.ok()) << r.error().message;
        int64_t sum = 0;
        for (int64_t n : r.value()) sum += n;
        EXPECT_EQ(sum, static_cast<int64_t>(t.value().size()))
            << document.Where(*curve);
        const Node* flags = curve->Child("KeyAttrFlags");
        const Node* data = curve->Child("KeyAttrDataFloat");
        ASSERT_NE(flags, nullptr);
        ASSERT_NE(data, nullptr);
        auto f = document.Integers(*flags, 0, kMost);
        auto d = document.Numbers(*data, 0, kMost);
        ASSERT_TRUE(f.ok()) << f.error().message;
        ASSERT_TRUE(d.ok()) << d.error().message;
        EXPECT_EQ(f.value().size(), r.value().size());
        EXPECT_EQ(d.value().size(), 4 * r.value().size());
      }
    }
    // 6.x: a channel's `Key:` list, which ASCII files wrap over lines
    // that start with a comma: as many values as the text has
    // comma-separated items (counted here from the lines themselves), the
    // first a time in ticks, and at least a time and a value per key.
    std::vector<const Node*> keyLists;
    Collect(document.root(), "Key", keyLists);
    const std::string bytes = ReadFile(path);
    const auto lines = SplitLines(bytes);
    for (const Node* keys : keyLists) {
      ++takeKeysSeen;
      const Node* count = nullptr;
      for (const Node* sibling : Siblings(document, *keys)) {
        if (sibling->name() == "KeyCount") count = sibling;
      }
      ASSERT_NE(count, nullptr) << document.Where(*keys);
      ASSERT_FALSE(keys->values().empty());
      EXPECT_EQ(keys->values()[0].type(), Value::Type::kInt64);
      EXPECT_GE(keys->values().size(),
                2 * static_cast<size_t>(count->value(0)->AsInt64()));
      if (!document.binary()) {
        EXPECT_EQ(keys->values().size(), ItemsFromLine(lines, keys->location()))
            << document.Where(*keys);
      }
    }
  }
  EXPECT_GT(curvesSeen, 0u);
  EXPECT_GT(takeKeysSeen, 0u);
}

}  // namespace
}  // namespace kin::host::fbx
