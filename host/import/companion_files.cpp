#include "host/import/companion_files.h"

#include <cctype>
#include <filesystem>

#include "host/import/file_importer.h"

namespace kin::host {
namespace {

struct Companion {
  const char* ending;  // lower case
  const char* kind;
};

constexpr Companion kCompanions[] = {
    {".bin", "a glTF buffer"},
    {".skeleton.xml", "an Ogre skeleton, read through its .mesh.xml or .mesh"},
    {".skeleton", "an Ogre skeleton, read through its .mesh.xml or .mesh"},
    {".mtl", "a material library"},
    {".png", "an image"},
    {".jpg", "an image"},
    {".jpeg", "an image"},
    {".ktx", "an image"},
    {".ktx2", "an image"},
    {".webp", "an image"},
    {".gif", "an image"},
    {".bmp", "an image"},
    {".tga", "an image"},
    {".dds", "an image"},
    {".tif", "an image"},
    {".tiff", "an image"},
    {".hdr", "an image"},
    {".exr", "an image"},
    {".psd", "an image"},
    {".txt", "a text file"},
    {".md", "a text file"},
    {".pdf", "a document"},
};

}  // namespace

std::string CompanionKind(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const Companion& companion : kCompanions) {
    const std::string ending = companion.ending;
    if (name.size() > ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
      return LooksLikeOwnFormat(path) ? "" : companion.kind;
    }
  }
  return "";
}

}  // namespace kin::host
