// The parts of `ReadScene` (fbx_scene.h): FBX 7.x object graphs, FBX 6.x
// named objects with takes, FBX 5.x flat models with takes, and what they
// share: property records and the scene-wide settings.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_SCENE_READERS_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_SCENE_READERS_H_

#include <map>
#include <string>
#include <vector>

#include "fbx_document.h"
#include "fbx_scene.h"

namespace fbx_reference {

Scene ReadScene7(const Document& document, const std::string& what);
Scene ReadScene6(const Document& document, const std::string& what);
Scene ReadScene5(const Document& document, const std::string& what);

// The keys of a 5.x or 6.x take's channel (fbx_take_keys.cpp), by the
// letters of its KeyVer.
Curve ReadTakeKeys(const Node& channel, const std::string& what);

// The numeric properties of a Properties70 (`P:`, values from index 4) or
// Properties60 (`Property:`, values from index 3) record, added to
// `properties` (each replacing what is there).
void ReadProperties(const Node* properties,
                    std::map<std::string, std::vector<double>>* into);

// The frame rate of GlobalSettings' TimeMode (CustomFrameRate for mode 14);
// 0 when the file states none.
double FrameRateOf(const Node* globalSettings);

// The name of an object without its class: "Model::Hips" and the binary
// "Hips\0\1Model" both give "Hips".
std::string ObjectName(const std::string& raw);

// Notes on the transform properties of `model` that the reference does not
// honour (inherit types other than 0, 1 and 2), added to `notes`.
void NoteTransformLimits(const Model& model, std::vector<std::string>* notes);

}  // namespace fbx_reference

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_SCENE_READERS_H_
