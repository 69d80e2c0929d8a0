// Two readings of an FBX document that the referee's helpers share: the
// version the file states and an object's name without its class.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFEREE_DOCUMENT_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFEREE_DOCUMENT_H_

#include <string>

#include "fbx_document.h"

namespace fbx_referee {

// The version FBXHeaderExtension states, else the container's (FBX 5
// binary files say 3000 in front and 5000 inside).
inline int FileVersion(const fbx_reference::Document& document) {
  const fbx_reference::Node* header = document.Top("FBXHeaderExtension");
  const fbx_reference::Node* version =
      header ? header->Child("FBXVersion") : nullptr;
  return version ? static_cast<int>(version->IntegerAt(0)) : document.version;
}

// An object's name without its class: "Class::Name" (ASCII),
// "Name\0\1Class" (binary), or the text itself.
inline std::string BareName(const std::string& text) {
  const size_t binary = text.find(std::string("\0\1", 2));
  if (binary != std::string::npos) return text.substr(0, binary);
  const size_t ascii = text.find("::");
  return ascii == std::string::npos ? text : text.substr(ascii + 2);
}

}  // namespace fbx_referee

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFEREE_DOCUMENT_H_
