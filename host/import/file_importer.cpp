#include "host/import/file_importer.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>

#include "chunkfile/format.h"
#include "host/import/assimp/assimp_importer.h"
#include "host/import/bvh/bvh_importer.h"
#include "host/import/collada/collada_file.h"
#include "host/import/collada/collada_importer.h"
#include "host/import/fbx/fbx_document.h"
#include "host/import/fbx/fbx_importer.h"
#include "host/import/gltf/gltf_container.h"
#include "host/import/gltf/gltf_importer.h"
#include "host/import/iqm/iqm_file.h"
#include "host/import/iqm/iqm_importer.h"
#include "reader/regular_file.h"

namespace kin::host {
namespace {

// How much of a file's start is looked at for the JSON object's brace.
constexpr size_t kSniffBytes = kSourceSniffBytes;

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension;
}

// Up to `kSniffBytes` from the start of the file; empty when it cannot be
// read.
std::string Start(const std::string& path) {
  Result<OpenedFile> opened = OpenRegularFile(path);
  if (!opened) return "";
  std::string bytes(kSniffBytes, '\0');
  ssize_t got;
  do {
    got = read(opened.value().fd, bytes.data(), bytes.size());
  } while (got < 0 && errno == EINTR);
  close(opened.value().fd);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

bool StartsWithJsonObject(const std::string& bytes) {
  size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // a UTF-8 BOM
  while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' ||
                               bytes[at] == '\n' || bytes[at] == '\r')) {
    ++at;
  }
  return at < bytes.size() && bytes[at] == '{';
}

}  // namespace

std::string SourceFormatOfStart(const std::string& start) {
  if (HasGlbMagic(start) || StartsWithJsonObject(start)) return "glTF";
  if (fbx::LooksLikeFbx(start)) return "FBX";
  if (LooksLikeCollada(start)) return "COLLADA";
  if (LooksLikeBvh(start)) return "BVH";
  if (LooksLikeIqm(start)) return "IQM";
  return "";
}

bool IsGltfFile(const std::string& path) {
  const std::string extension = LowerExtension(path);
  if (extension == ".gltf" || extension == ".glb") return true;
  const std::string start = Start(path);
  return HasGlbMagic(start) || StartsWithJsonObject(start);
}

bool IsFbxFile(const std::string& path) {
  if (LowerExtension(path) == ".fbx") return true;
  return fbx::LooksLikeFbx(Start(path));
}

bool IsColladaFile(const std::string& path) {
  if (LowerExtension(path) == ".dae") return true;
  return LooksLikeCollada(Start(path));
}

bool IsBvhFile(const std::string& path) {
  if (LowerExtension(path) == ".bvh") return true;
  return LooksLikeBvh(Start(path));
}

bool IsIqmFile(const std::string& path) {
  if (LowerExtension(path) == ".iqm") return true;
  return LooksLikeIqm(Start(path));
}

Result<SourceScene> FileImporter::Import(const std::string& path) const {
  // A name that says FBX, COLLADA, BVH or IQM wins over content that looks like
  // glTF.
  const std::string extension = LowerExtension(path);
  if (extension == ".fbx") return FbxImporter().Import(path);
  if (extension == ".dae") return ColladaImporter().Import(path);
  if (extension == ".bvh") return BvhImporter().Import(path);
  if (extension == ".iqm") return IqmImporter().Import(path);
  if (extension == ".gltf" || extension == ".glb") {
    return GltfImporter().Import(path);
  }
  // Otherwise the content decides, read once for every format.
  const std::string start = Start(path);
  if (HasGlbMagic(start) || StartsWithJsonObject(start)) {
    return GltfImporter().Import(path);
  }
  if (fbx::LooksLikeFbx(start)) return FbxImporter().Import(path);
  if (LooksLikeCollada(start)) return ColladaImporter().Import(path);
  if (LooksLikeBvh(start)) return BvhImporter().Import(path);
  if (LooksLikeIqm(start)) return IqmImporter().Import(path);
  if (start.compare(0, 4, kContainerTag) == 0) {
    return InvalidInput(
        "this is a KIN file: kin export makes KIN files from animation files "
        "(glTF, FBX, COLLADA, BVH, IQM and the formats Assimp reads); to look "
        "at a KIN file, run kin info or kin view, and to make glTF of it, kin "
        "convert");
  }
  return AssimpImporter().Import(path);
}

}  // namespace kin::host
