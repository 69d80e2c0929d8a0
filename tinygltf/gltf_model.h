// tinygltf's model types, as kin compiles them for the glTF importer
// (host/import/gltf/) and the glTF writer of `kin convert` (convert/).
//
// kin builds tinygltf's code itself (tinygltf/tiny_gltf.cpp) rather than
// linking Debian's shared library, which decodes every image with stb_image
// and reads files through its own routines. Here tinygltf decodes no image,
// writes none, opens no file of its own (the glTF loader hands it the bytes
// and reads external buffers through callbacks that open regular files
// only), and parses JSON with the project's nlohmann-json. Every file that
// uses tinygltf includes this header, so all of them see the same
// definitions.
#ifndef KIN_TINYGLTF_GLTF_MODEL_H_
#define KIN_TINYGLTF_GLTF_MODEL_H_

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS

#include <tiny_gltf.h>

#endif  // KIN_TINYGLTF_GLTF_MODEL_H_
