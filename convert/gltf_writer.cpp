/*
 * Turns a reader::Animation into a glTF file held in memory. WriteGltf checks the bone, frame and
 * record counts, then builds a tinygltf model: one shared time accessor, then one node per bone
 * whose keys come from KeysOf, with a translation and a rotation channel for each. AddAccessor
 * appends every array to the one buffer 0, so views follow each other in the order they are added.
 * tinygltf serialises the model into a string, and WithExtras parses that JSON again to insert the
 * kin extras, rebuilding the GLB header when needed. A single Changes record is filled in by
 * KeysOf and GltfText and becomes the warnings at the end.
 */
#include "convert/gltf_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "base/utf8_text.h"
#include "tinygltf/gltf_model.h"

namespace kin::tools {
namespace {

// One bone's keys, ready for the buffer: x, y, z per frame and x, y, z, w
// per frame.
struct BoneKeys {
  std::vector<float> translations;
  std::vector<float> rotations;
};

// What had to change for glTF, counted for the warnings.
struct Changes {
  int64_t normalised = 0;        // rotations divided by their length
  int64_t heldTranslations = 0;  // non-finite: the frame before's taken
  int64_t heldRotations = 0;     // non-finite or zero: the frame before's
  int64_t renamed = 0;           // names with stray bytes replaced
};

// Stops at the first NaN or infinity; a count of 0 gives true.
bool AllFinite(const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// The keys of bone `bone` over every frame, with the changes of the
// header's rules; tells `onProgress` of the keys made in the whole animation.
BoneKeys KeysOf(const reader::Animation& animation, size_t bone,
                Changes* changes, const progress::WorkProgress& onProgress) {
  BoneKeys keys;
  const size_t frames = animation.frames.size();
  keys.translations.reserve(frames * 3);
  keys.rotations.reserve(frames * 4);
  // These are the held values. They start as no translation and the identity rotation, so a bad
  // frame 0 gets those, and they carry across iterations, so each later bad frame repeats the last
  // good one.
  float translation[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
  // Progress counts keys over all bones: bone 2 of 5 with 100 frames starts at 200 of 500.
  const int64_t before = static_cast<int64_t>(bone * frames);
  const int64_t all = static_cast<int64_t>(animation.bones.size() * frames);
  for (size_t n = 0; n < frames; ++n) {
    // Reports only every kWorkProgressStride frames; WriteGltf reports the final total itself.
    if (onProgress && n % progress::kWorkProgressStride == 0) {
      onProgress(before + static_cast<int64_t>(n), all);
    }
    const reader::Record& record = animation.frames[n].records[bone];
    // Elements 0 to 2 of a record are the translation. It is copied only when all three are
    // finite; otherwise the held value stays and the change is counted.
    if (AllFinite(&record[0], 3)) {
      std::copy(record.begin(), record.begin() + 3, translation);
    } else {
      ++changes->heldTranslations;
    }
    // The squares are summed in double, so a float component such as 2e19, whose square is past
    // float's range, still gives a finite length.
    const double length = std::sqrt(static_cast<double>(record[3]) * record[3] +
                                    static_cast<double>(record[4]) * record[4] +
                                    static_cast<double>(record[5]) * record[5] +
                                    static_cast<double>(record[6]) * record[6]);
    if (!AllFinite(&record[3], 4) || !std::isfinite(length) || length == 0) {
      ++changes->heldRotations;
    } else if (std::fabs(length - 1) <= kUnitTolerance) {
      std::copy(record.begin() + 3, record.end(), rotation);
    } else {
      for (int i = 0; i < 4; ++i) {
        rotation[i] = static_cast<float>(record[3 + i] / length);
      }
      ++changes->normalised;
    }
    keys.translations.insert(keys.translations.end(), translation,
                             translation + 3);
    keys.rotations.insert(keys.rotations.end(), rotation, rotation + 4);
  }
  return keys;
}

// `bytes` as a glTF string: UTF-8, stray bytes replaced and counted.
std::string GltfText(const std::string& bytes, Changes* changes) {
  // Counts one per name that changed, not one per replaced byte.
  std::string text = ReadableUtf8(bytes);
  if (text != bytes) ++changes->renamed;
  return text;
}

// Appends `values` to buffer 0 in a buffer view of their own and returns
// the index of an accessor of `count` elements of `type` over them; with
// `bounds`, a SCALAR accessor with its min and max.
int AddAccessor(tinygltf::Model* model, const std::vector<float>& values,
                int type, size_t count, bool bounds) {
  // Requires buffers to have at least one entry; WriteGltf resizes it to 1 before the first call.
  std::vector<unsigned char>& data = model->buffers[0].data;
  tinygltf::BufferView view;
  view.buffer = 0;
  // The offset is the buffer's size before appending, so each view starts where the previous one
  // ended. Since only floats are appended, every offset stays a multiple of 4.
  view.byteOffset = data.size();
  view.byteLength = values.size() * sizeof(float);
  // Writes each float's bits low byte first, whatever the host's byte order, because glTF buffers
  // are little-endian.
  for (const float value : values) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) {
      data.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    }
  }
  model->bufferViews.push_back(view);

  tinygltf::Accessor accessor;
  accessor.bufferView = static_cast<int>(model->bufferViews.size() - 1);
  accessor.byteOffset = 0;
  accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
  // The count is in elements, not floats: a VEC3 accessor over 3 × frames floats has a count of
  // frames.
  accessor.count = count;
  accessor.type = type;
  // Only the time accessor asks for bounds, and its values are never empty because WriteGltf
  // rejects zero frames.
  if (bounds) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    accessor.minValues = {static_cast<double>(*low)};
    accessor.maxValues = {static_cast<double>(*high)};
  }
  model->accessors.push_back(accessor);
  return static_cast<int>(model->accessors.size() - 1);
}

void AddChannel(tinygltf::Animation* animation, int input, int output, int node,
                const char* path) {
  tinygltf::AnimationSampler sampler;
  sampler.input = input;
  sampler.output = output;
  // Every channel gets its own sampler, but all samplers share the one input accessor.
  sampler.interpolation = "LINEAR";
  animation->samplers.push_back(sampler);
  tinygltf::AnimationChannel channel;
  channel.sampler = static_cast<int>(animation->samplers.size() - 1);
  channel.target_node = node;
  channel.target_path = path;
  animation->channels.push_back(channel);
}

// The animation's extras (see the header), built here rather than as a
// tinygltf::Value, which writes an empty array as null and has no integer
// past INT_MAX.
nlohmann::json KinExtras(const reader::Animation& animation, Changes* changes) {
  // Starts as an explicit array, so an animation with no events writes [] and not null.
  nlohmann::json events = nlohmann::json::array();
  for (const reader::Event& event : animation.events) {
    events.push_back({{"frame", event.offset},
                      {"name", GltfText(event.name, changes)},
                      {"value", event.value}});
  }
  return {{"kin",
           {{"events", std::move(events)},
            {"valueA", animation.valueA},
            {"valueB", animation.valueB}}}};
}

// The little-endian 32-bit word at `bytes[at]`.
uint32_t WordAt(const std::string& bytes, size_t at) {
  // The caller must ensure that bytes holds at + 4 bytes.
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    word |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i]))
            << (8 * i);
  }
  return word;
}

void AppendWord(std::string* bytes, uint32_t word) {
  for (int i = 0; i < 4; ++i) {
    bytes->push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
  }
}

// tinygltf's file with the first animation's extras set to `extras`: the
// JSON is parsed and written again, and in a GLB its chunk is replaced
// (padded with spaces to 4 bytes) and the BIN chunk kept as it is.
Result<std::string> WithExtras(const std::string& written, bool binary,
                               const nlohmann::json& extras) {
  size_t jsonLength = written.size();
  size_t jsonStart = 0;
  if (binary) {
    // A GLB begins with a 12-byte header, then the JSON chunk's length at 12, its type at 16 and
    // its data from 20. Output shorter than 20 bytes yields length 0 and is rejected.
    jsonLength = written.size() >= 20 ? WordAt(written, 12) : 0;
    jsonStart = 20;
    if (jsonLength == 0 || jsonStart + jsonLength > written.size()) {
      return InvalidInput("tinygltf wrote a GLB without a JSON chunk");
    }
  }
  nlohmann::json document = nlohmann::json::parse(
      written.begin() + jsonStart, written.begin() + jsonStart + jsonLength);
  document["animations"][0]["extras"] = extras;
  // For .gltf, the reparsed document replaces tinygltf's output completely, indented by 2.
  if (!binary) return document.dump(2) + "\n";

  std::string json = document.dump();
  // Pads with spaces to a multiple of 4: 1021 bytes get 3 spaces and become 1024.
  json.append((4 - json.size() % 4) % 4, ' ');
  // Everything after the JSON chunk, that is the BIN chunk's header and data, is copied unchanged.
  const std::string rest = written.substr(jsonStart + jsonLength);
  // Keeps the magic and version, then writes the new total: 20 plus the padded JSON plus the rest.
  // For example, 1024 + 808 gives 1852.
  std::string out = written.substr(0, 8);
  AppendWord(&out, static_cast<uint32_t>(20 + json.size() + rest.size()));
  AppendWord(&out, static_cast<uint32_t>(json.size()));
  out.append(written, 16, 4);  // the JSON chunk's type
  out += json;
  out += rest;
  return out;
}

// Produces one sentence per kind of change, and only for kinds that occurred; held translations
// and held rotations share one sentence.
std::vector<std::string> Warnings(const Changes& changes) {
  std::vector<std::string> warnings;
  if (changes.normalised > 0) {
    warnings.push_back(std::to_string(changes.normalised) +
                       " rotations were not of unit length and were divided "
                       "by their length");
  }
  if (changes.heldTranslations > 0 || changes.heldRotations > 0) {
    warnings.push_back(
        std::to_string(changes.heldTranslations) + " translations and " +
        std::to_string(changes.heldRotations) +
        " rotations held NaN or an infinity (or were rotations of length 0) "
        "and took their bone's value of the frame before (at frame 0: no "
        "translation, no rotation)");
  }
  if (changes.renamed > 0) {
    warnings.push_back(std::to_string(changes.renamed) +
                       " names were not UTF-8: each stray byte became U+FFFD");
  }
  return warnings;
}

}  // namespace

Result<GltfContainer> ContainerForPath(const std::string& path) {
  // Searches for the last '.' or '/', so a dot in a directory name is never taken. "out.d/anim"
  // has no extension, while "a/b.GLB" gives ".glb" after lowering the case.
  const size_t dot = path.find_last_of("./");
  std::string extension =
      dot == std::string::npos || path[dot] != '.' ? "" : path.substr(dot);
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (extension == ".gltf") return GltfContainer::kText;
  if (extension == ".glb") return GltfContainer::kBinary;
  return UsageError("'" + path +
                    "' does not end in .gltf or .glb: say which glTF file to "
                    "write by its extension");
}

Result<std::vector<float>> GltfKeyTimes(size_t frames, double fps) {
  std::vector<float> times(frames);
  for (size_t n = 0; n < frames; ++n) {
    // Computes in double, then rounds to float; every time must be strictly greater than the one
    // before. With fps 0, frame 0 is NaN and frame 1 is infinity, and since infinity > NaN is
    // false the call fails. Negative rates fail the same way, and a single frame never fails.
    times[n] = static_cast<float>(static_cast<double>(n) / fps);
    if (n > 0 && !(times[n] > times[n - 1])) {
      std::ostringstream rate;
      rate << fps;
      return InvalidInput(std::to_string(frames) + " frames at " + rate.str() +
                          " fps: frames " + std::to_string(n - 1) + " and " +
                          std::to_string(n) +
                          " would get the same time in glTF's single "
                          "precision (about 8 million frames fit)");
    }
  }
  return times;
}

Result<GltfFile> WriteGltf(const reader::Animation& animation, double fps,
                           GltfContainer container,
                           const progress::WorkProgress& onProgress) {
  const size_t bones = animation.bones.size();
  const size_t frames = animation.frames.size();
  if (bones == 0) return InvalidInput("the animation has no bone to write");
  if (frames == 0) {
    return InvalidInput(
        "the animation has no frame: glTF has no animation without keys");
  }
  // Each frame must have exactly one record per bone, so that KeysOf's records[bone] stays in
  // range.
  for (const reader::Frame& frame : animation.frames) {
    if (frame.records.size() != bones) {
      return InvalidInput("frame " + std::to_string(frame.offset) + " has " +
                          std::to_string(frame.records.size()) +
                          " records for " + std::to_string(bones) + " bones");
    }
  }
  Result<std::vector<float>> times = GltfKeyTimes(frames, fps);
  if (!times) return std::move(times).error();

  Changes changes;
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "kin convert";
  model.buffers.resize(1);

  tinygltf::Animation clip;
  clip.name = GltfText(animation.name, &changes);
  // Added first, so the time values sit at offset 0 of buffer 0 in view 0.
  const int input = AddAccessor(&model, times.value(), TINYGLTF_TYPE_SCALAR,
                                frames, /*bounds=*/true);
  // All nodes are created up front, so the node of an earlier parent can take children while later
  // bones are being added.
  model.nodes.resize(bones);
  tinygltf::Scene scene;
  for (size_t k = 0; k < bones; ++k) {
    const BoneKeys keys = KeysOf(animation, k, &changes, onProgress);
    tinygltf::Node& node = model.nodes[k];
    node.name = GltfText(animation.bones[k].name, &changes);
    // The node's rest pose is frame 0's key after the fixes, which is the first entry of each
    // array.
    node.translation.assign(keys.translations.begin(),
                            keys.translations.begin() + 3);
    node.rotation.assign(keys.rotations.begin(), keys.rotations.begin() + 4);
    const int32_t parent = animation.bones[k].parent;
    // A bone is linked only to a parent with a lower index. A negative, equal or later parent
    // makes the bone a scene root, so the node tree can have no cycles.
    if (parent >= 0 && static_cast<size_t>(parent) < k) {
      model.nodes[parent].children.push_back(static_cast<int>(k));
    } else {
      scene.nodes.push_back(static_cast<int>(k));
    }
    const int nodeIndex = static_cast<int>(k);
    AddChannel(&clip, input,
               AddAccessor(&model, keys.translations, TINYGLTF_TYPE_VEC3,
                           frames, false),
               nodeIndex, "translation");
    AddChannel(
        &clip, input,
        AddAccessor(&model, keys.rotations, TINYGLTF_TYPE_VEC4, frames, false),
        nodeIndex, "rotation");
  }
  // This final call always reports every key as made.
  if (onProgress) {
    onProgress(static_cast<int64_t>(bones * frames),
               static_cast<int64_t>(bones * frames));
  }
  model.animations.push_back(std::move(clip));
  model.scenes.push_back(std::move(scene));
  model.defaultScene = 0;

  std::ostringstream out;
  tinygltf::TinyGLTF gltf;
  const bool binary = container == GltfContainer::kBinary;
  if (!gltf.WriteGltfSceneToStream(&model, out, /*prettyPrint=*/false,
                                   binary)) {
    return InvalidInput("tinygltf could not serialise the document");
  }
  Result<std::string> bytes =
      WithExtras(out.str(), binary, KinExtras(animation, &changes));
  if (!bytes) return std::move(bytes).error();
  return GltfFile{std::move(bytes).value(), Warnings(changes)};
}

}  // namespace kin::tools
