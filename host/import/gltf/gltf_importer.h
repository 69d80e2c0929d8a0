// The importer for glTF 2.0 files (.gltf, with its buffers embedded as data
// URIs or in files beside it, and binary .glb), built on tinygltf.
//
// It hands over the file as the file defines it: every node of the scene
// by index (host/import/gltf/gltf_hierarchy.h), every joint of every skin, and
// every animation with its keys in seconds, their interpolation and CUBICSPLINE
// tangents (host/import/gltf/gltf_animation.h). glTF keys by time, so the scene
// states no frame rate; its axes (+Y up, right-handed) and unit (the metre) are
// the same in every file. Every index, count, offset and length of the file is
// checked before use; a malformed file is refused, never read past.
#ifndef KIN_HOST_IMPORT_GLTF_GLTF_IMPORTER_H_
#define KIN_HOST_IMPORT_GLTF_GLTF_IMPORTER_H_

#include "host/source/importer.h"

namespace kin::host {

class GltfImporter : public Importer {
 public:
  // Fails with an I/O error when the file or a buffer file beside it cannot
  // be read, and with invalid input, saying what and where (animation,
  // channel, sampler, accessor, node), when the file is malformed.
  Result<SourceScene> Import(const std::string& path) const override;
};

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_GLTF_GLTF_IMPORTER_H_
