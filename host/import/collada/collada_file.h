// A COLLADA (.dae) document, 1.4 or 1.5, read with tinyxml2 into plain
// data: the visual scene's nodes and the library nodes with their transform
// elements, children, instances and kinds; every <animation>'s channels
// with their samplers' keys, interpolations and tangents; the
// <animation_clip>s; the skin controllers' joints; and <asset>'s unit and
// up axis. Nothing here is interpreted beyond checking it: the reader keeps
// the file's own numbers and references, and `collada_importer.h` makes a
// scene of them.
//
// Every count, stride and offset of an accessor is checked against its
// array before use; XML nesting is capped by tinyxml2 (100 levels).
#ifndef KIN_HOST_IMPORT_COLLADA_COLLADA_FILE_H_
#define KIN_HOST_IMPORT_COLLADA_COLLADA_FILE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace kin::host {

// The largest COLLADA file kin reads.
inline constexpr uint64_t kMaxColladaFileBytes = uint64_t{512} << 20;

enum class ColladaElementKind {
  kTranslate,  // x y z
  kRotate,     // axis x y z, angle in degrees
  kScale,      // x y z
  kMatrix,     // 16 values, row by row
  kLookAt,     // eye, interest point, up
  kSkew,       // angle in degrees, rotation axis, translation axis
};

// How many numbers an element of `kind` holds: 3, 4, 3, 16, 9 or 7.
int ColladaElementSize(ColladaElementKind kind);

// The element's tag ("translate", "rotate", ...).
const char* ColladaElementTag(ColladaElementKind kind);

// One transform element of a node, in the node's order.
struct ColladaElement {
  ColladaElementKind kind = ColladaElementKind::kTranslate;
  std::string sid;
  std::vector<double> values;  // exactly `ColladaElementSize(kind)`
};

// An <instance_controller>: the controller's URL and its <skeleton>s.
struct ColladaControllerInstance {
  std::string url;
  std::vector<std::string> skeletons;  // URLs of the joints' root nodes
};

// A child of a node, in document order: a nested <node> (`node` its index
// in `ColladaFile::nodes`) or an <instance_node> (`node` -1, `url` its URL).
struct ColladaNodeChild {
  int node = -1;
  std::string url;
};

struct ColladaNode {
  std::string id;
  std::string name;
  std::string sid;
  bool joint = false;  // type="JOINT"
  // What it instances.
  bool geometry = false;  // <instance_geometry> or <instance_controller>
  bool camera = false;
  bool light = false;
  int line = 0;  // of its start tag
  std::vector<ColladaElement> elements;
  std::vector<ColladaNodeChild> children;
  std::vector<ColladaControllerInstance> controllers;
};

// A sampler's keys as its sources give them.
struct ColladaSampler {
  std::string id;
  std::vector<double> times;   // seconds, never decreasing
  std::vector<double> values;  // `width` a key
  int width = 1;
  // One interpolation name a key (LINEAR, STEP, BEZIER, HERMITE, ...);
  // empty when the sampler has no INTERPOLATION input.
  std::vector<std::string> interpolations;
  // The IN_TANGENT and OUT_TANGENT numbers, `inWidth` and `outWidth` a key;
  // empty (width 0) when the sampler has no such input.
  std::vector<double> inTangents, outTangents;
  int inWidth = 0, outWidth = 0;
  // The pre_behavior and post_behavior attributes (1.5); empty when absent.
  std::string preBehavior, postBehavior;
};

// One <channel>: its target and its sampler.
struct ColladaChannel {
  std::string target;     // as written, e.g. "Arm/rotateZ.ANGLE"
  std::string animation;  // the name (else id) of its <animation>
  ColladaSampler sampler;
};

struct ColladaAnimation {
  std::string id;
  std::string name;
  std::vector<ColladaChannel> channels;  // its own
  std::vector<int> children;             // the <animation>s nested in it
};

struct ColladaClip {
  std::string name;  // the clip's name, else its id; may be empty
  double start = 0;
  std::optional<double> end;
  std::vector<std::string> animations;  // URLs of <animation>s
};

// A <controller>: a skin's joints, or a morph's source.
struct ColladaController {
  bool skin = false;
  // The JOINT source's names: sids (Name_array) or ids (IDREF_array).
  std::vector<std::string> joints;
  bool jointsAreIds = false;
  std::string morphSource;  // a <morph>'s source URL
};

struct ColladaFile {
  // Every <node> of the visual scene and of the node libraries.
  std::vector<ColladaNode> nodes;
  std::vector<int> sceneNodes;  // the visual scene's top-level nodes
  std::string sceneName;        // the visual scene's name, else its id
  // Every <animation>, nested ones included, in file order.
  std::vector<ColladaAnimation> animations;
  std::vector<int> topAnimations;  // those not nested in another
  std::vector<ColladaClip> clips;
  std::map<std::string, ColladaController> controllers;  // by id
  // <asset>'s <up_axis> ("X_UP", "Y_UP" or "Z_UP"; Y_UP when absent) and
  // <unit meter="...">, metres per unit (1 when absent).
  std::string upAxis = "Y_UP";
  double unitMetres = 1;
  std::vector<std::string> warnings;
};

// Reads the COLLADA document `bytes`. Fails (invalid input) when it is not
// well-formed XML, nests deeper than the XML reader goes, has no COLLADA
// root element or no visual scene, or when a transform element, a sampler
// or a source it uses is malformed (a word that is not a number, an
// accessor outside its array, inputs of different lengths, INPUT times
// that decrease, a reference to what the file does not have); the message
// names the element, its line and, for animation data, the animation,
// channel and sampler. A <float_array> whose count attribute disagrees
// with the numbers it holds is read as the numbers it holds, with a
// warning naming it and both counts.
Result<ColladaFile> ParseColladaFile(const std::string& bytes);

// True when `bytes` (a file's start) is XML whose root element is COLLADA:
// after an optional byte order mark, XML declaration, comments and
// processing instructions, the first element is named COLLADA.
bool LooksLikeCollada(const std::string& bytes);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_COLLADA_COLLADA_FILE_H_
