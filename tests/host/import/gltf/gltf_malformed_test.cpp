// Malformed glTF files refused with a message that says what and where,
// and damaged files imported or refused, never read past.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gltf_small_rig.h"
#include "gltf_test_file.h"
#include "host/import/gltf/gltf_importer.h"
#include "test_support.h"

namespace kin::host {
namespace {

using gltf_rig::Import;
using gltf_rig::Keys;
using gltf_rig::kQuats;
using gltf_rig::RawAccessor;
using gltf_rig::SmallRig;
using gltf_rig::Sparse;
using gltf_test::Form;
using gltf_test::GltfFile;
using gltf_test::json;
using gltf_test::Pack;
using testing::TempDir;

// Quiet NaN that the time and value cases feed in, where the importer must report a number that is
// not finite.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// A malformed file and what the importer must say about it.
struct Malformed {
  // Becomes each test's name suffix through the name generator below, so every entry needs a
  // distinct name made of letters, digits and underscores.
  const char* name;
  // Either edits the parsed document in place or replaces the whole file; each test applies it
  // once to a fresh rig.
  std::function<void(GltfFile*)> spoil;  // applied to `SmallRig()`
  // Matched as a substring of the error, so an entry may quote only the part that names the fault
  // and where it is.
  const char* message;                   // a part of the error message
};

// Lets GoogleTest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const Malformed& m, std::ostream* out) { *out << m.name; }

// These three helpers return references into the document, so a spoiler's assignment or erase
// changes the file itself.
json& Sampler(GltfFile* f) { return f->doc["animations"][0]["samplers"][0]; }
json& Channel0(GltfFile* f) { return f->doc["animations"][0]["channels"][0]; }
json& Accessor(GltfFile* f, int i) { return f->doc["accessors"][i]; }

// Replaces SmallRig's keys with `keys`.
std::function<void(GltfFile*)> WithKeys(const Keys& keys) {
  // Captures `keys` by value, because the returned function runs long after WithKeys has returned.
  return [keys](GltfFile* f) { *f = SmallRig(keys); };
}

const std::string kClip = "animation 'clip' (0), channel 0, sampler 0";

// The sizes in the expected messages follow from the edits. Four 4-byte times from offset 0 need
// 16 bytes of a 12-byte view. Three 16-byte rotations from offset 8 end at byte 56 of a 48-byte
// view. 1000 bytes from offset 12 overrun a 60-byte buffer. CUBICSPLINE needs three outputs per
// key, so 3 keys need 9.
const Malformed kMalformed[] = {
    // Samplers and accessors: the message names the animation, channel,
    // sampler and accessor.
    {"cubic_spline_with_one_output_per_key",
     [](GltfFile* f) { Sampler(f)["interpolation"] = "CUBICSPLINE"; },
     "animation 'clip' (0), channel 0, sampler 0 output: accessor 1 has 3 "
     "elements, where 3 keys with CUBICSPLINE interpolation need 9"},
    {"count_past_its_buffer_view",
     [](GltfFile* f) { Accessor(f, 0)["count"] = 4; },
     "sampler 0 input: accessor 0: 4 elements of 4 bytes, 4 bytes apart "
     "from offset 0, run past the end of buffer view 0 (12 bytes)"},
    {"offset_past_its_buffer_view",
     [](GltfFile* f) { Accessor(f, 1)["byteOffset"] = 8; },
     "sampler 0 output: accessor 1: 3 elements of 16 bytes, 16 bytes apart "
     "from offset 8, run past the end of buffer view 1 (48 bytes)"},
    {"buffer_view_past_its_buffer",
     [](GltfFile* f) { f->doc["bufferViews"][1]["byteLength"] = 1000; },
     "accessor 1: buffer view 1: 1000 bytes from offset 12 run past the end "
     "of buffer 0 (60 bytes)"},
    {"buffer_view_offset_far_past_its_buffer",
     [](GltfFile* f) { f->doc["bufferViews"][1]["byteOffset"] = 2147483647; },
     "buffer view 1: 48 bytes from offset 2147483647 run past the end"},
    {"no_such_buffer",
     [](GltfFile* f) { f->doc["bufferViews"][0]["buffer"] = 3; },
     "accessor 0: buffer view 0: buffer 3 does not exist (the file has 1)"},
    {"no_such_input_accessor", [](GltfFile* f) { Sampler(f)["input"] = 7; },
     "sampler 0 input: accessor 7 does not exist (the file has 2)"},
    {"no_such_output_accessor", [](GltfFile* f) { Sampler(f)["output"] = -1; },
     "sampler 0 output: accessor -1 does not exist"},
    {"no_such_sampler", [](GltfFile* f) { Channel0(f)["sampler"] = 3; },
     "animation 'clip' (0), channel 0: sampler 3 does not exist (the "
     "animation has 1)"},
    {"no_such_target_node",
     [](GltfFile* f) { Channel0(f)["target"]["node"] = 9; },
     "animation 'clip' (0), channel 0: target node 9 does not exist (the "
     "file has 2)"},
    {"times_that_go_back", WithKeys({{0, 0.5f, 0.25f}, Keys().rotations}),
     "sampler 0 input: accessor 0: time 2 (0.250000 s) is not after the one "
     "before (0.500000 s)"},
    {"times_that_repeat", WithKeys({{0, 0.5f, 0.5f}, Keys().rotations}),
     "accessor 0: time 2 (0.500000 s) is not after the one before"},
    {"a_negative_time", WithKeys({{-0.25f, 0.5f, 1}, Keys().rotations}),
     "accessor 0: time 0 (-0.250000 s) is negative"},
    {"a_time_that_is_not_a_number", WithKeys({{0, kNan, 1}, Keys().rotations}),
     "accessor 0: time 1 is not a finite number"},
    {"a_value_that_is_not_a_number",
     WithKeys({Keys().times, {0, 0, 0, 1, 0, kNan, 0, 1, 0, 0, 0, 1}}),
     "sampler 0 output: accessor 1: value 5 is not a finite number"},
    {"times_without_a_buffer_view",
     [](GltfFile* f) { Accessor(f, 0).erase("bufferView"); },
     "sampler 0 input: accessor 0: 3 of its times are zeros (no buffer "
     "view): they do not increase"},
    {"times_of_unsigned_short",
     [](GltfFile* f) {
       // Replaces the time accessor whole with three packed 16-bit integers marked normalized, so
       // the component type is what the importer must object to.
       Accessor(f, 0) = {
           {"bufferView", f->View(Pack(std::vector<uint16_t>{0, 1, 2}))},
           {"componentType", 5123},
           {"normalized", true},
           {"count", 3},
           {"type", "SCALAR"}};
     },
     "sampler 0 input: accessor 0 has component type 5123, where float "
     "(5126) is needed"},
    {"times_of_vectors",
     [](GltfFile* f) {
       // Count 1 keeps the single three-float element inside the 12-byte view, so the type is what
       // fails, not the size.
       Accessor(f, 0)["type"] = "VEC3";
       Accessor(f, 0)["count"] = 1;
     },
     "accessor 0 is VEC3, where SCALAR is needed"},
    {"rotations_of_three_components",
     [](GltfFile* f) { Accessor(f, 1)["type"] = "VEC3"; },
     "sampler 0 output: accessor 1 is VEC3, where VEC4 is needed"},
    {"integers_that_are_not_normalized",
     [](GltfFile* f) {
       // The added accessor is index 2 in the message. Twelve shorts give three keys of four
       // components, leaving the missing normalized flag as the fault.
       Sampler(f)["output"] =
           RawAccessor(f, Pack(std::vector<int16_t>(12, 0)), 5122, false);
     },
     "sampler 0 output: accessor 2 holds integers that are not normalized"},
    {"unsigned_int_rotations",
     [](GltfFile* f) {
       // Marked normalized but built from 32-bit integers, which the rotation output does not
       // accept.
       Sampler(f)["output"] =
           RawAccessor(f, Pack(std::vector<uint32_t>(12, 0)), 5125, true);
     },
     "accessor 2 has component type 5125, where float (5126) or normalized "
     "byte, unsigned byte, short or unsigned short (5120 to 5123) is needed"},
    {"an_unknown_interpolation",
     [](GltfFile* f) { Sampler(f)["interpolation"] = "SMOOTH"; },
     "animation 'clip' (0), channel 0, sampler 0: interpolation 'SMOOTH' is "
     "not LINEAR, STEP or CUBICSPLINE"},
    {"a_stride_shorter_than_an_element",
     [](GltfFile* f) { f->doc["bufferViews"][1]["byteStride"] = 8; },
     "accessor 1: the byte stride of buffer view 1 (8) is smaller than an "
     "element (16 bytes)"},
    {"a_sparse_index_past_the_count",
     [](GltfFile* f) {
       // Sixteen bytes of kQuats is one four-float value, paired with index 3. With a count of 3
       // the last valid index is 2, so 3 lies past it.
       Accessor(f, 1)["sparse"] = Sparse(f, Pack(std::vector<uint8_t>{3}), 5121,
                                         Pack(kQuats).substr(0, 16), 1);
     },
     "sampler 0 output: accessor 1: sparse index 0 is 3, past the accessor's "
     "count"},
    {"sparse_indices_that_do_not_increase",
     [](GltfFile* f) {
       // Index 2 given twice: sparse indices must rise strictly.
       Accessor(f, 1)["sparse"] = Sparse(f, Pack(std::vector<uint8_t>{2, 2}),
                                         5121, Pack(kQuats).substr(0, 32), 2);
     },
     "accessor 1: sparse index 1 is 2, not above the one before"},
    {"a_sparse_count_above_the_count",
     [](GltfFile* f) {
       // Four sparse indices against an accessor that holds only three elements.
       Accessor(f, 1)["sparse"] =
           Sparse(f, Pack(std::vector<uint8_t>{0, 1, 2, 3}), 5121,
                  Pack(kQuats) + Pack(kQuats).substr(0, 16), 4);
     },
     "accessor 1: sparse count 4 is not between 1 and the accessor's count "
     "(3)"},
    {"sparse_values_past_their_view",
     [](GltfFile* f) {
       // Two indices but only one 16-byte value, so reading the second value would go 16 bytes
       // past the view.
       Accessor(f, 1)["sparse"] = Sparse(f, Pack(std::vector<uint8_t>{0, 1}),
                                         5121, Pack(kQuats).substr(0, 16), 2);
     },
     "accessor 1: sparse values: 2 items of 16 bytes from offset 0 run past "
     "the end of buffer view"},
    {"sparse_indices_of_bytes",
     [](GltfFile* f) {
       // Signed bytes used as sparse indices, a component type the message says is refused.
       Accessor(f, 1)["sparse"] = Sparse(f, Pack(std::vector<int8_t>{0}), 5120,
                                         Pack(kQuats).substr(0, 16), 1);
     },
     "accessor 1: sparse indices have component type 5120, not unsigned "
     "byte, short or int"},
    {"two_channels_for_one_rotation",
     [](GltfFile* f) { f->Channel(0, 1, "rotation", 0, 1); },
     "animation 'clip' (0), channel 1: the rotation of node 1 is already "
     "driven by channel 0"},
    {"a_channel_without_a_sampler",
     [](GltfFile* f) { Channel0(f).erase("sampler"); },
     "animations[0].channels[0].sampler is missing"},
    {"a_sampler_without_an_output",
     [](GltfFile* f) { Sampler(f).erase("output"); },
     "animations[0].samplers[0].output is missing"},
    // Nodes and scenes.
    {"nodes_in_a_cycle",
     [](GltfFile* f) {
       // Node 1 now lists node 0 as a child. Node 0 already lists node 1, as the scene case below
       // shows, so the two form a loop.
       f->doc["nodes"][1]["children"] = {0};
       f->doc.erase("scenes");
       f->doc.erase("scene");
     },
     "is its own ancestor: the nodes form a cycle"},
    {"a_node_with_two_parents",
     [](GltfFile* f) {
       // Node 2 also claims node 1 as a child and is added as a scene root.
       f->doc["nodes"].push_back({{"children", {1}}});
       f->doc["scenes"][0]["nodes"].push_back(2);
     },
     "node 1 is a child of both node 0 and node 2"},
    {"a_node_its_own_child",
     [](GltfFile* f) { f->doc["nodes"][1]["children"] = {1}; },
     "node 1 lists itself as a child"},
    {"a_child_listed_twice",
     [](GltfFile* f) {
       // The same child given twice in one list.
       f->doc["nodes"][0]["children"] = {1, 1};
     },
     "node 0 lists child 1 twice"},
    {"no_such_child", [](GltfFile* f) { f->doc["nodes"][0]["children"] = {5}; },
     "node 0: child 5 does not exist (the file has 2)"},
    {"a_scene_that_lists_a_child",
     [](GltfFile* f) {
       f->doc["scenes"][0]["nodes"] = {0, 1};
     },
     "scene 0: node 1 is not a root node (it is a child of node 0)"},
    {"no_such_default_scene", [](GltfFile* f) { f->doc["scene"] = 3; },
     "the default scene 3 does not exist (the file has 1)"},
    {"no_such_mesh", [](GltfFile* f) { f->doc["nodes"][1]["mesh"] = 4; },
     "node 1: mesh 4 does not exist (the file has 0)"},
    {"no_such_skin_joint",
     [](GltfFile* f) {
       // A skin naming joint 7 in a file that has only two nodes.
       f->doc["skins"] = {{{"joints", {0, 7}}}};
     },
     "skin 0: joint node 7 does not exist (the file has 2)"},
    {"nodes_nested_too_deep",
     [](GltfFile* f) {
       // Builds one long chain: node 1 leads to node 2, and each node i from 2 to 1099 leads to i
       // + 1. The empty node 1100 ends it, so the chain runs 1101 levels below node 0, past the
       // 1024 limit.
       json& nodes = f->doc["nodes"];
       nodes[1]["children"] = {2};
       for (int i = 2; i < 1100; ++i) {
         nodes.push_back({{"children", {i + 1}}});
       }
       // The last node has no children, so every child index exists and depth is the only fault.
       nodes.push_back(json::object());
     },
     "nodes nest deeper than 1024 levels"},
    // The JSON itself.
    {"an_index_beyond_int",
     [](GltfFile* f) {
       f->doc["nodes"][0]["children"] = {4294967297};  // 2^32 + 1
     },
     "nodes[0].children[0] is 4294967297, out of the range"},
    {"children_that_are_not_indices",
     [](GltfFile* f) {
       f->doc["nodes"][0]["children"] = {1, "arm"};
     },
     "nodes[0].children must be an array of integers"},
    {"an_index_that_is_a_fraction",
     [](GltfFile* f) { f->doc["nodes"][1]["mesh"] = 0.5; },
     "nodes[1].mesh must be an integer"},
    {"a_matrix_of_fifteen_numbers",
     [](GltfFile* f) {
       // Fifteen zeros, one short of the 16 numbers the message asks for.
       f->doc["nodes"][1]["matrix"] = json(std::vector<int>(15, 0));
     },
     "nodes[1].matrix must be an array of 16 numbers"},
    {"nodes_that_are_not_an_array",
     [](GltfFile* f) { f->doc["nodes"] = json::object(); },
     "nodes must be an array"},
    {"extras_nested_too_deep",
     [](GltfFile* f) {
       json deep = json::array();
       // Wraps the array 100 times, so the extras alone nest past 64 levels while the nodes
       // themselves stay valid.
       for (int i = 0; i < 100; ++i) deep = json::array({deep});
       f->doc["nodes"][0]["extras"] = deep;
     },
     "the JSON nests deeper than 64 levels"},
    {"gltf_1", [](GltfFile* f) { f->doc["asset"]["version"] = "1.0"; },
     "glTF version '1.0' is not supported (only 2.x)"},
    {"no_asset", [](GltfFile* f) { f->doc.erase("asset"); },
     "asset.version is missing: not a glTF 2.0 file"},
    {"a_required_extension_that_packs_buffers",
     [](GltfFile* f) {
       // Only the second extension is expected in the message. The check must therefore pick out
       // the extension it cannot read, rather than refuse the first one listed.
       f->doc["extensionsRequired"] = {"KHR_materials_unlit",
                                       "EXT_meshopt_compression"};
     },
     "the file requires the extension 'EXT_meshopt_compression', which this "
     "importer does not read"},
};

class GltfMalformed : public ::testing::TestWithParam<Malformed> {};

// Spoils a fresh rig, then imports it both embedded and as GLB, and expects the same refusal from
// each container.
TEST_P(GltfMalformed, IsRefusedSayingWhatAndWhere) {
  GltfFile file = SmallRig();
  GetParam().spoil(&file);
  TempDir dir;
  for (const Form form : {Form::kEmbedded, Form::kGlb}) {
    const Result<SourceScene> imported = Import(file, dir, form);
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(ErrorKind::kInvalidInput, imported.error().kind);
    const std::string& message = imported.error().message;
    EXPECT_NE(std::string::npos, message.find(GetParam().message)) << message;
    // The message must not contain the temporary directory's path, so errors point at parts of the
    // glTF and not at where the file was written.
    EXPECT_EQ(std::string::npos, message.find(dir.path())) << message;
  }
}

// The lambda names each instance after Malformed::name.
INSTANTIATE_TEST_SUITE_P(Gltf, GltfMalformed, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<Malformed>& info) {
                           return std::string(info.param.name);
                         });

TEST(GltfRobustness, DamagedFilesAreImportedOrRefusedNeverReadPast) {
  // Bytes flipped, cut, doubled or overwritten with extreme values, in
  // both containers: each import ends with a scene or an invalid-input
  // error (an I/O error when the damage makes the data URI a file name).
  // Under AddressSanitizer this finds any read past a buffer.
  const GltfFile file = SmallRig();
  // Both inputs start from the same rig, once as binary GLB and once as embedded JSON text.
  const std::string glb = file.GlbBytes();
  const std::string text = file.Finished(Form::kEmbedded, "rig").dump();
  // A fixed seed damages the same bytes on every run, so a failure reproduces.
  std::mt19937 random(20240611);
  TempDir dir;
  int refused = 0;
  for (int round = 0; round < 600; ++round) {
    // Even rounds damage the GLB and odd rounds the text, 300 of each.
    std::string bytes = round % 2 == 0 ? glb : text;
    // Relies on neither form being empty, so `at` is always a valid index.
    const size_t at = random() % bytes.size();
    switch (random() % 4) {
      case 0:
        // Flips one of the eight bits of the byte at `at`.
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
        break;
      case 1:
        // Cuts the file at `at`, down to nothing when `at` is 0.
        bytes.resize(at);
        break;
      case 2:
        // Copies up to 63 bytes from `at` and inserts them at the same place. substr stops at the
        // end, so fewer bytes are doubled near it.
        bytes.insert(at, bytes.substr(at, random() % 64));
        break;
      default:
        // Overwrites up to four bytes with 0xFF or 0x7F, stopping at the end of the bytes.
        for (size_t i = at; i < bytes.size() && i < at + 4; ++i) {
          bytes[i] = static_cast<char>(random() % 2 ? 0xFF : 0x7F);
        }
    }
    const Result<SourceScene> imported = GltfImporter().Import(
        dir.Write(round % 2 == 0 ? "damaged.glb" : "damaged.gltf", bytes));
    if (!imported.ok()) {
      ++refused;
      const Error& error = imported.error();
      // An I/O error passes only when its message starts with "buffer file 'data:", since rfind
      // from position 0 is a prefix test. Any other I/O error, and any other kind of error, fails
      // the check.
      EXPECT_TRUE(error.kind == ErrorKind::kInvalidInput ||
                  (error.kind == ErrorKind::kIo &&
                   error.message.rfind("buffer file 'data:", 0) == 0))
          << error.message;
      // Bounds each message at 399 characters, even when the damage lands in text the message
      // quotes.
      EXPECT_LT(error.message.size(), 400u) << error.message;
    }
  }
  // More than 100 of the 600 rounds must be refused.
  EXPECT_GT(refused, 100);  // the damage did reach the checks
}

}  // namespace
}  // namespace kin::host
