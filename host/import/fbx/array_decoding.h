// Arrays decoded on request: binary arrays copied or inflated (zlib) and
// converted from their element type, ASCII arrays read number by number.
//
// Binary arrays decode straight into the caller's vector: the raw or
// inflated elements land in its memory and are widened in place, so
// decoding allocates exactly the result and nothing else.
#ifndef KIN_HOST_IMPORT_FBX_ARRAY_DECODING_H_
#define KIN_HOST_IMPORT_FBX_ARRAY_DECODING_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/import/fbx/fbx_document.h"

namespace kin::host::fbx {

// Decodes array `value` of the file whose bytes start at `fileStart` into
// `out` (replacing its contents). `T` is double or int64_t; for int64_t
// every element must be an integral number in range. Fails with invalid
// input (the message names neither node nor place: the caller adds them)
// when the array has more than `maxElements` elements, its data does not
// inflate to exactly its element count, its zlib stream ends before its
// data does (the message gives the byte offset where the stream ends), or
// an element is not a number of the kind asked for.
template <typename T>
Status DecodeArray(const Value& value, size_t maxElements,
                   const char* fileStart, std::vector<T>& out);

extern template Status DecodeArray<double>(const Value&, size_t, const char*,
                                           std::vector<double>&);
extern template Status DecodeArray<int64_t>(const Value&, size_t, const char*,
                                            std::vector<int64_t>&);

// Whether `real` is an integer within int64's range, and that integer.
bool RealToInteger(double real, int64_t* integer);

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_ARRAY_DECODING_H_
