// Reads a glTF file back for the tests, with tinygltf's loader (not the
// writer under test; the project's build of it, tinygltf/gltf_model.h)
// and, for the extras, as plain JSON.
#ifndef KIN_TESTS_TOOLS_GLTF_FILE_H_
#define KIN_TESTS_TOOLS_GLTF_FILE_H_

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "tinygltf/gltf_model.h"

namespace tool_test {

struct GltfRead {
  bool ok = false;
  std::string error;  // tinygltf's errors and warnings when !ok
  tinygltf::Model model;
  nlohmann::json json;  // the document's JSON as written
};

// Loads `bytes` (a .gltf when `binary` is false, else a .glb).
inline GltfRead ReadGltf(const std::string& bytes, bool binary) {
  GltfRead read;
  tinygltf::TinyGLTF loader;
  std::string warn;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  read.ok = binary ? loader.LoadBinaryFromMemory(
                         &read.model, &read.error, &warn, data,
                         static_cast<unsigned int>(bytes.size()))
                   : loader.LoadASCIIFromString(
                         &read.model, &read.error, &warn, bytes.c_str(),
                         static_cast<unsigned int>(bytes.size()), "");
  if (!warn.empty()) {
    read.ok = false;
    read.error += warn;
  }
  if (!read.ok) return read;
  if (binary) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
      length |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[12 + i]))
                << (8 * i);
    }
    read.json = nlohmann::json::parse(bytes.substr(20, length));
  } else {
    read.json = nlohmann::json::parse(bytes);
  }
  return read;
}

// The floats of accessor `index`, all components in order (elements
// `byteStride` apart where the view gives one). Throws std::out_of_range
// when they do not fit in the buffer.
inline std::vector<float> AccessorFloats(const tinygltf::Model& model,
                                         int index) {
  const tinygltf::Accessor& accessor = model.accessors.at(index);
  const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
  const tinygltf::Buffer& buffer = model.buffers.at(view.buffer);
  const size_t components = tinygltf::GetNumComponentsInType(accessor.type);
  const size_t element = components * sizeof(float);
  const size_t stride = view.byteStride ? view.byteStride : element;
  const size_t start = view.byteOffset + accessor.byteOffset;
  if (accessor.count > 0 &&
      start + (accessor.count - 1) * stride + element > buffer.data.size()) {
    throw std::out_of_range("accessor " + std::to_string(index) +
                            " runs past its buffer");
  }
  std::vector<float> values(accessor.count * components);
  for (size_t i = 0; i < accessor.count; ++i) {
    std::memcpy(values.data() + i * components,
                buffer.data.data() + start + i * stride, element);
  }
  return values;
}

}  // namespace tool_test

#endif  // KIN_TESTS_TOOLS_GLTF_FILE_H_
