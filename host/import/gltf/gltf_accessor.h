// Reading glTF accessors as numbers, every index, offset, stride and length
// checked before a byte is read.
//
// An accessor's elements come from its buffer view (with the view's byte
// stride, if any), or are zeros when it has none, and its sparse part, if
// any, replaces the elements it lists. Float components are read as they
// are; normalized integer components become numbers in [-1, 1] (signed) or
// [0, 1] (unsigned): c / 127, c / 255, c / 32767, c / 65535, signed values
// no lower than -1.
#ifndef KIN_HOST_IMPORT_GLTF_GLTF_ACCESSOR_H_
#define KIN_HOST_IMPORT_GLTF_GLTF_ACCESSOR_H_

#include <cstddef>
#include <vector>

#include "base/result.h"
#include "tinygltf/gltf_model.h"

namespace kin::host {

// What a reader accepts from an accessor.
struct AccessorForm {
  int type = TINYGLTF_TYPE_SCALAR;  // TINYGLTF_TYPE_SCALAR, _VEC3 or _VEC4
  // Whether normalized (unsigned) byte and short components are accepted
  // besides float.
  bool normalizedIntegers = false;
};

// The number of elements of accessor `index` of `model`. Fails (invalid
// input) when there is no such accessor. Messages start "accessor N".
Result<size_t> AccessorCount(const tinygltf::Model& model, int index);

// The elements of accessor `index` of `model`, one after another, each its
// type's number of components. Fails (invalid input) saying what is wrong
// when the accessor, its buffer views or its buffers do not exist, its type
// or component type is not what `form` accepts, it has no elements, or any
// part of it lies outside its buffer view or buffer; a sparse part must
// list strictly increasing indices below the count. Every length is checked
// before anything is allocated, so the values take no more memory than the
// buffers hold, except for an accessor without a buffer view, whose count
// the caller must have bounded. Messages start "accessor N".
Result<std::vector<double>> ReadAccessor(const tinygltf::Model& model,
                                         int index, const AccessorForm& form);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_GLTF_GLTF_ACCESSOR_H_
