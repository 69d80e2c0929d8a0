// The small rig the glTF importer's suites write in its many forms
// (gltf_*_test.cpp), and the checks they share: "hips" with "arm" under
// it, one clip turning "arm"; accessors and sparse parts over new bytes;
// the channel that drives a node. Expected values are the ones written.
#ifndef KIN_TESTS_HOST_IMPORT_GLTF_GLTF_SMALL_RIG_H_
#define KIN_TESTS_HOST_IMPORT_GLTF_GLTF_SMALL_RIG_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gltf_test_file.h"
#include "host/import/gltf/gltf_importer.h"
#include "test_support.h"

namespace kin::host::gltf_rig {

using gltf_test::Form;
using gltf_test::GltfFile;
using gltf_test::json;
using testing::TempDir;

// The animated part of the small rig below.
struct Keys {
  std::vector<float> times = {0, 0.5f, 1};
  // x, y, z, w per key
  std::vector<float> rotations = {0, 0, 0, 1, 0, 0, 0.6f, 0.8f, 0, 0, 1, 0};
};

// "hips" (translation 0, 1, 0) > "arm" (translation 1, 0, 0); animation
// "clip" turns "arm" (channel 0, sampler 0: accessor 0 the times, accessor 1
// the rotations, LINEAR).
inline GltfFile SmallRig(const Keys& keys = {}) {
  GltfFile file;
  file.doc["nodes"] = {
      {{"name", "hips"}, {"translation", {0, 1, 0}}, {"children", {1}}},
      {{"name", "arm"}, {"translation", {1, 0, 0}}}};
  file.doc["scenes"] = {{{"nodes", {0}}}};
  file.doc["scene"] = 0;
  const int times = file.Floats(keys.times, "SCALAR");
  const int rotations = file.Floats(keys.rotations, "VEC4");
  file.Channel(0, 1, "rotation", times, rotations);
  file.doc["animations"][0]["name"] = "clip";
  return file;
}

inline Result<SourceScene> Import(const GltfFile& file, const TempDir& dir,
                                  Form form = Form::kEmbedded) {
  return GltfImporter().Import(file.Write(dir.path(), "rig", form));
}

// The one channel that drives scene node `node`.
inline const SourceChannel& ChannelOf(const SourceAnimation& animation,
                                      int node) {
  for (const SourceChannel& channel : animation.channels) {
    if (channel.node == node) return channel;
  }
  static const SourceChannel kNone;
  ADD_FAILURE() << "no channel drives node " << node;
  return kNone;
}

inline void ExpectQuat(const std::vector<float>& xyzw, size_t key,
                       const Quat& q) {
  EXPECT_EQ(xyzw[4 * key + 0], q.x) << "key " << key;
  EXPECT_EQ(xyzw[4 * key + 1], q.y) << "key " << key;
  EXPECT_EQ(xyzw[4 * key + 2], q.z) << "key " << key;
  EXPECT_EQ(xyzw[4 * key + 3], q.w) << "key " << key;
}

// An accessor over new bytes in `file`: `count` elements of `type`.
inline int RawAccessor(GltfFile* file, const std::string& bytes,
                       int componentType, bool normalized, int stride = 0,
                       int byteOffset = 0, size_t count = 3,
                       const std::string& type = "VEC4") {
  json accessor = {{"bufferView", file->View(bytes, stride)},
                   {"componentType", componentType},
                   {"count", count},
                   {"type", type}};
  if (normalized) accessor["normalized"] = true;
  if (byteOffset != 0) accessor["byteOffset"] = byteOffset;
  return file->Add("accessors", accessor);
}

// A sparse part over `count` elements at `indices` (of `indexType`), with
// `values` as the accessor's own component type.
inline json Sparse(GltfFile* file, const std::string& indices, int indexType,
                   const std::string& values, size_t count) {
  return {{"count", count},
          {"indices",
           {{"bufferView", file->View(indices)}, {"componentType", indexType}}},
          {"values", {{"bufferView", file->View(values)}}}};
}

// Three rotation keys (x, y, z, w per key), and the same as doubles.
inline const std::vector<float> kQuats = {0, 0,    0, 1, 0, 0.6f,
                                          0, 0.8f, 0, 0, 1, 0};

inline std::vector<double> AsDoubles(const std::vector<float>& values) {
  return {values.begin(), values.end()};
}

}  // namespace kin::host::gltf_rig

#endif  // KIN_TESTS_HOST_IMPORT_GLTF_GLTF_SMALL_RIG_H_
