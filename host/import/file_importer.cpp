#include "host/import/file_importer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/regular_file.h"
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

namespace kin::host {
namespace {

// How much of a file's start is looked at for the JSON object's brace.
constexpr size_t kSniffBytes = kSourceSniffBytes;

// The readers of kin's own.
enum class Reader { kGltf, kFbx, kCollada, kBvh, kIqm };

struct NamedFormat {
  const char* extension;  // lower case, with the dot
  Reader reader;
};

// The extensions that choose one of kin's own readers by name. Every other
// extension kin reads is Assimp's (`AssimpExtensions`).
constexpr NamedFormat kOwnFormats[] = {
    {".gltf", Reader::kGltf},   {".glb", Reader::kGltf}, {".fbx", Reader::kFbx},
    {".dae", Reader::kCollada}, {".bvh", Reader::kBvh},  {".iqm", Reader::kIqm},
};

std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// The file name of `path` in lower case.
std::string LowerName(const std::string& path) {
  return Lower(std::filesystem::path(path).filename().string());
}

// Whether `name` is longer than `extension` and ends with it.
bool EndsWithExtension(const std::string& name, const std::string& extension) {
  return name.size() > extension.size() &&
         name.compare(name.size() - extension.size(), extension.size(),
                      extension) == 0;
}

// The reader of kin's own that the extension of `path` chooses, if any.
std::optional<Reader> ReaderByName(const std::string& path) {
  const std::string extension =
      Lower(std::filesystem::path(path).extension().string());
  for (const NamedFormat& format : kOwnFormats) {
    if (extension == format.extension) return format.reader;
  }
  return std::nullopt;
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

// The reader of kin's own that content starting with `start` is taken
// for, if any: glTF, then FBX, COLLADA, BVH and IQM.
std::optional<Reader> ReaderByContent(const std::string& start) {
  if (HasGlbMagic(start) || StartsWithJsonObject(start)) return Reader::kGltf;
  if (fbx::LooksLikeFbx(start)) return Reader::kFbx;
  if (LooksLikeCollada(start)) return Reader::kCollada;
  if (LooksLikeBvh(start)) return Reader::kBvh;
  if (LooksLikeIqm(start)) return Reader::kIqm;
  return std::nullopt;
}

Result<SourceScene> ImportWith(Reader reader, const std::string& path) {
  switch (reader) {
    case Reader::kGltf:
      return GltfImporter().Import(path);
    case Reader::kFbx:
      return FbxImporter().Import(path);
    case Reader::kCollada:
      return ColladaImporter().Import(path);
    case Reader::kBvh:
      return BvhImporter().Import(path);
    case Reader::kIqm:
      return IqmImporter().Import(path);
  }
  return InvalidInput("no reader");  // not reached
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
  if (ReaderByName(path) == Reader::kGltf) return true;
  const std::string start = Start(path);
  return HasGlbMagic(start) || StartsWithJsonObject(start);
}

bool IsFbxFile(const std::string& path) {
  if (ReaderByName(path) == Reader::kFbx) return true;
  return fbx::LooksLikeFbx(Start(path));
}

bool IsColladaFile(const std::string& path) {
  if (ReaderByName(path) == Reader::kCollada) return true;
  return LooksLikeCollada(Start(path));
}

bool IsBvhFile(const std::string& path) {
  if (ReaderByName(path) == Reader::kBvh) return true;
  return LooksLikeBvh(Start(path));
}

bool IsIqmFile(const std::string& path) {
  if (ReaderByName(path) == Reader::kIqm) return true;
  return LooksLikeIqm(Start(path));
}

bool HasSourceExtension(const std::string& path) {
  const std::string name = LowerName(path);
  for (const NamedFormat& format : kOwnFormats) {
    if (EndsWithExtension(name, format.extension)) return true;
  }
  for (const std::string& extension : AssimpExtensions()) {
    if (EndsWithExtension(name, extension)) return true;
  }
  return false;
}

std::string SourceExtensionsText() {
  std::string text;
  std::vector<std::string> own;
  for (const NamedFormat& format : kOwnFormats) {
    own.push_back(format.extension);
    text += (text.empty() ? "" : ", ") + own.back();
  }
  std::string others;
  for (const std::string& extension : AssimpExtensions()) {
    if (std::find(own.begin(), own.end(), extension) != own.end()) continue;
    others += (others.empty() ? "" : ", ") + extension;
  }
  if (!others.empty()) text += ", and through Assimp " + others;
  return text;
}

bool LooksLikeOwnFormat(const std::string& path) {
  return ReaderByContent(Start(path)).has_value();
}

bool IsFolderAnimationFile(const std::string& path) {
  if (!HasSourceExtension(path)) return false;
  const std::string name = LowerName(path);
  if (!EndsWithExtension(name, ".xml") ||
      EndsWithExtension(name, ".mesh.xml")) {
    return true;
  }
  return ReaderByContent(Start(path)) == Reader::kCollada;
}

Result<SourceScene> FileImporter::Import(const std::string& path) const {
  // A name that says FBX, COLLADA, BVH or IQM wins over content that looks
  // like glTF.
  if (const std::optional<Reader> named = ReaderByName(path)) {
    return ImportWith(*named, path);
  }
  // Otherwise the content decides, read once for every format.
  const std::string start = Start(path);
  if (const std::optional<Reader> found = ReaderByContent(start)) {
    return ImportWith(*found, path);
  }
  if (start.compare(0, 4, kContainerTag) == 0) {
    return InvalidInput(
        "this is a KIN file: kin export makes KIN files from animation files "
        "(glTF, FBX, COLLADA, BVH, IQM and the formats Assimp reads); to look "
        "at a KIN file, run kin info or kin view, and to make glTF of it, kin "
        "convert");
  }
  return AssimpImporter().Import(path);
}

bool FileImporter::ChecksEveryRead(const std::string& path) const {
  return ReaderByName(path).has_value();
}

}  // namespace kin::host
