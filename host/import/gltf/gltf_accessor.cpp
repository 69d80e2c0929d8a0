#include "host/import/gltf/gltf_accessor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace kin::host {
namespace {

// A checked stretch of a buffer: `size` bytes at `data`.
struct Bytes {
  const unsigned char* data = nullptr;
  size_t size = 0;
  size_t stride = 0;  // the view's byte stride; 0 when it has none
};

std::string TypeName(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return "SCALAR";
    case TINYGLTF_TYPE_VEC2:
      return "VEC2";
    case TINYGLTF_TYPE_VEC3:
      return "VEC3";
    case TINYGLTF_TYPE_VEC4:
      return "VEC4";
    case TINYGLTF_TYPE_MAT2:
      return "MAT2";
    case TINYGLTF_TYPE_MAT3:
      return "MAT3";
    case TINYGLTF_TYPE_MAT4:
      return "MAT4";
    default:
      return "type " + std::to_string(type);
  }
}

int Components(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
      return 4;
    default:
      return 0;  // never accepted by `AccessorForm`
  }
}

// The size of a component type the readers accept, else 0.
size_t ComponentSize(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
      return 4;
    default:
      return 0;
  }
}

uint32_t Unsigned(const unsigned char* p, size_t size) {
  uint32_t value = 0;
  for (size_t i = size; i-- > 0;) value = (value << 8) | p[i];
  return value;
}

double Component(const unsigned char* p, int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      const uint32_t bits = Unsigned(p, 4);
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE:
      return std::max(static_cast<int8_t>(p[0]) / 127.0, -1.0);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return p[0] / 255.0;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
      return std::max(static_cast<int16_t>(Unsigned(p, 2)) / 32767.0, -1.0);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return Unsigned(p, 2) / 65535.0;
    default:
      return 0;
  }
}

// Buffer view `index` as checked bytes. `who` starts the message.
Result<Bytes> ViewBytes(const tinygltf::Model& model, int index,
                        const std::string& who) {
  if (index < 0 || static_cast<size_t>(index) >= model.bufferViews.size()) {
    return InvalidInput(who + ": buffer view " + std::to_string(index) +
                        " does not exist (the file has " +
                        std::to_string(model.bufferViews.size()) + ")");
  }
  const tinygltf::BufferView& view = model.bufferViews[index];
  const std::string name = who + ": buffer view " + std::to_string(index);
  if (view.buffer < 0 ||
      static_cast<size_t>(view.buffer) >= model.buffers.size()) {
    return InvalidInput(name + ": buffer " + std::to_string(view.buffer) +
                        " does not exist (the file has " +
                        std::to_string(model.buffers.size()) + ")");
  }
  const std::vector<unsigned char>& buffer = model.buffers[view.buffer].data;
  if (view.byteOffset > buffer.size() ||
      view.byteLength > buffer.size() - view.byteOffset) {
    return InvalidInput(
        name + ": " + std::to_string(view.byteLength) + " bytes from offset " +
        std::to_string(view.byteOffset) + " run past the end of buffer " +
        std::to_string(view.buffer) + " (" + std::to_string(buffer.size()) +
        " bytes)");
  }
  return Bytes{buffer.data() + view.byteOffset, view.byteLength,
               view.byteStride};
}

// Checks that `count` items of `itemSize` bytes, `stride` bytes apart,
// from `offset` lie within `bytes`.
bool Fits(const Bytes& bytes, size_t offset, size_t count, size_t itemSize,
          size_t stride) {
  if (count == 0) return offset <= bytes.size;
  if (offset > bytes.size || bytes.size - offset < itemSize) return false;
  return count - 1 <= (bytes.size - offset - itemSize) / stride;
}

}  // namespace

Result<size_t> AccessorCount(const tinygltf::Model& model, int index) {
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) {
    return InvalidInput("accessor " + std::to_string(index) +
                        " does not exist (the file has " +
                        std::to_string(model.accessors.size()) + ")");
  }
  return model.accessors[index].count;
}

namespace {

// Fails (invalid input, the message starting with `who`) unless
// `accessor` has the type `form` asks for and components it takes: floats,
// or where `form` allows them normalized small integers.
Status CheckForm(const tinygltf::Accessor& accessor, const AccessorForm& form,
                 const std::string& who) {
  if (accessor.type != form.type) {
    return InvalidInput(who + " is " + TypeName(accessor.type) + ", where " +
                        TypeName(form.type) + " is needed");
  }
  const int type = accessor.componentType;
  const bool isFloat = type == TINYGLTF_COMPONENT_TYPE_FLOAT;
  const bool isSmallInteger = type == TINYGLTF_COMPONENT_TYPE_BYTE ||
                              type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                              type == TINYGLTF_COMPONENT_TYPE_SHORT ||
                              type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
  if (!isFloat && !(form.normalizedIntegers && isSmallInteger)) {
    return InvalidInput(
        who + " has component type " + std::to_string(type) + ", where " +
        (form.normalizedIntegers
             ? "float (5126) or normalized byte, unsigned byte, short or "
               "unsigned short (5120 to 5123)"
             : "float (5126)") +
        " is needed");
  }
  if (isSmallInteger && !accessor.normalized) {
    return InvalidInput(who + " holds integers that are not normalized");
  }
  return {};
}

// Where an accessor's own elements are: its view's bytes, and how far
// apart its elements lie.
struct DenseBytes {
  Bytes base;
  size_t stride = 0;
};

// The bytes of the `count` elements of `elementSize` bytes that `accessor`
// keeps in its buffer view (none when it has no view). Fails (invalid
// input, the message starting with `who`) when the view is not there,
// its stride is smaller than an element, or the elements run past it.
Result<DenseBytes> ReadDenseBytes(const tinygltf::Model& model,
                                  const tinygltf::Accessor& accessor,
                                  const std::string& who, size_t count,
                                  size_t elementSize) {
  DenseBytes dense;
  dense.stride = elementSize;
  if (accessor.bufferView < 0) return dense;
  Result<Bytes> view = ViewBytes(model, accessor.bufferView, who);
  if (!view) return view.error();
  dense.base = view.value();
  if (dense.base.stride != 0) {
    if (dense.base.stride < elementSize) {
      return InvalidInput(who + ": the byte stride of buffer view " +
                          std::to_string(accessor.bufferView) + " (" +
                          std::to_string(dense.base.stride) +
                          ") is smaller than an element (" +
                          std::to_string(elementSize) + " bytes)");
    }
    dense.stride = dense.base.stride;
  }
  if (!Fits(dense.base, accessor.byteOffset, count, elementSize,
            dense.stride)) {
    return InvalidInput(who + ": " + std::to_string(count) + " elements of " +
                        std::to_string(elementSize) + " bytes, " +
                        std::to_string(dense.stride) +
                        " bytes apart from offset " +
                        std::to_string(accessor.byteOffset) +
                        ", run past the end of buffer view " +
                        std::to_string(accessor.bufferView) + " (" +
                        std::to_string(dense.base.size) + " bytes)");
  }
  return dense;
}

// Reads into `out` the `count` elements of `components` components of
// `type` that lie in `dense` from `offset`, checked already.
void ReadDenseElements(const DenseBytes& dense, size_t offset, size_t count,
                       size_t components, int type, std::vector<double>* out) {
  const size_t componentSize = ComponentSize(type);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* element = dense.base.data + offset + i * dense.stride;
    for (size_t c = 0; c < components; ++c) {
      (*out)[i * components + c] = Component(element + c * componentSize, type);
    }
  }
}

// The size of a sparse index of `componentType`, else 0.
size_t SparseIndexSize(int componentType) {
  return componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 1
         : componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
         : componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT   ? 4
                                                                   : 0;
}

// An accessor's sparse elements: their indices and their values.
struct SparseBytes {
  Bytes indices, values;
  size_t count = 0;
  size_t indexSize = 0;
};

// One part of a sparse accessor, and where its checked bytes go.
struct SparsePart {
  const char* name;
  int view;
  int offset;
  size_t itemSize;
  Bytes* bytes;
};

// Gives `part.bytes` the bytes of its `count` items, from its offset.
// Fails (invalid input, the message starting with `who`) when its view is
// not there, has a stride, or the items run past it.
Status ReadSparsePart(const tinygltf::Model& model, const SparsePart& part,
                      size_t count, const std::string& who) {
  const std::string what = who + ": sparse " + part.name;
  Result<Bytes> view = ViewBytes(model, part.view, what);
  if (!view) return view.error();
  *part.bytes = view.value();
  if (part.bytes->stride != 0) {
    return InvalidInput(what + ": buffer view " + std::to_string(part.view) +
                        " has a byte stride, which sparse data may not");
  }
  if (part.offset < 0 || !Fits(*part.bytes, static_cast<size_t>(part.offset),
                               count, part.itemSize, part.itemSize)) {
    return InvalidInput(what + ": " + std::to_string(count) + " items of " +
                        std::to_string(part.itemSize) + " bytes from offset " +
                        std::to_string(part.offset) +
                        " run past the end of buffer view " +
                        std::to_string(part.view) + " (" +
                        std::to_string(part.bytes->size) + " bytes)");
  }
  part.bytes->data += part.offset;
  return {};
}

// The sparse elements of `accessor`, of `count` elements of `elementSize`
// bytes. Fails (invalid input, the message starting with `who`) for a
// sparse count past the accessor's, indices of a type other than unsigned
// integers, or parts that `ReadSparsePart` refuses, the indices first.
Result<SparseBytes> ReadSparseBytes(const tinygltf::Model& model,
                                    const tinygltf::Accessor& accessor,
                                    const std::string& who, size_t count,
                                    size_t elementSize) {
  const auto& part = accessor.sparse;
  if (part.count < 1 || static_cast<size_t>(part.count) > count) {
    return InvalidInput(who + ": sparse count " + std::to_string(part.count) +
                        " is not between 1 and the accessor's count (" +
                        std::to_string(count) + ")");
  }
  SparseBytes sparse;
  sparse.count = static_cast<size_t>(part.count);
  sparse.indexSize = SparseIndexSize(part.indices.componentType);
  if (sparse.indexSize == 0) {
    return InvalidInput(who + ": sparse indices have component type " +
                        std::to_string(part.indices.componentType) +
                        ", not unsigned byte, short or int (5121, 5123, "
                        "5125)");
  }
  for (const SparsePart& p :
       {SparsePart{"indices", part.indices.bufferView, part.indices.byteOffset,
                   sparse.indexSize, &sparse.indices},
        SparsePart{"values", part.values.bufferView, part.values.byteOffset,
                   elementSize, &sparse.values}}) {
    const Status read = ReadSparsePart(model, p, sparse.count, who);
    if (!read) return read.error();
  }
  return sparse;
}

// Writes over `out` the elements `sparse` gives, each of `components`
// components of `type`. Fails (invalid input, the message starting with
// `who`) at an index past the accessor's `count` or not above the one
// before.
Status ApplySparse(const SparseBytes& sparse, size_t count, size_t components,
                   int type, const std::string& who, std::vector<double>* out) {
  const size_t componentSize = ComponentSize(type);
  const size_t elementSize = componentSize * components;
  uint64_t previous = 0;
  for (size_t k = 0; k < sparse.count; ++k) {
    const uint64_t target =
        Unsigned(sparse.indices.data + k * sparse.indexSize, sparse.indexSize);
    if (target >= count || (k > 0 && target <= previous)) {
      return InvalidInput(who + ": sparse index " + std::to_string(k) + " is " +
                          std::to_string(target) +
                          (target >= count ? ", past the accessor's count"
                                           : ", not above the one before"));
    }
    previous = target;
    const unsigned char* element = sparse.values.data + k * elementSize;
    for (size_t c = 0; c < components; ++c) {
      (*out)[target * components + c] =
          Component(element + c * componentSize, type);
    }
  }
  return {};
}

}  // namespace

Result<std::vector<double>> ReadAccessor(const tinygltf::Model& model,
                                         int index, const AccessorForm& form) {
  const Result<size_t> counted = AccessorCount(model, index);
  if (!counted) return counted.error();
  const size_t count = counted.value();
  const tinygltf::Accessor& accessor = model.accessors[index];
  const std::string who = "accessor " + std::to_string(index);
  const Status formed = CheckForm(accessor, form, who);
  if (!formed) return formed.error();
  if (count == 0) return InvalidInput(who + " has no elements");

  const int type = accessor.componentType;
  const size_t components = Components(form.type);
  const size_t componentSize = ComponentSize(type);
  const size_t elementSize = componentSize * components;

  // Check every part before anything is read or allocated.
  const Result<DenseBytes> dense =
      ReadDenseBytes(model, accessor, who, count, elementSize);
  if (!dense) return dense.error();
  const bool isSparse = accessor.sparse.isSparse;
  SparseBytes sparse;
  if (isSparse) {
    Result<SparseBytes> read =
        ReadSparseBytes(model, accessor, who, count, elementSize);
    if (!read) return read.error();
    sparse = read.value();
  }

  std::vector<double> out(count * components, 0.0);
  if (accessor.bufferView >= 0) {
    ReadDenseElements(dense.value(), accessor.byteOffset, count, components,
                      type, &out);
  }
  if (isSparse) {
    const Status applied =
        ApplySparse(sparse, count, components, type, who, &out);
    if (!applied) return applied.error();
  }
  return out;
}

}  // namespace kin::host
