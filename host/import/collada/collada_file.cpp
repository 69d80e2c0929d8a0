#include "host/import/collada/collada_file.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace kin::host {
namespace {

using tinyxml2::XMLElement;

std::string Attribute(const XMLElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value != nullptr ? value : "";
}

// "<tag> at line N", for messages.
std::string Where(const XMLElement* element) {
  return "<" + std::string(element->Name()) + "> at line " +
         std::to_string(element->GetLineNum());
}

// The id that a "#id" reference names; empty for any other form.
std::string LocalReference(const std::string& url) {
  return url.size() > 1 && url[0] == '#' ? url.substr(1) : "";
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The whitespace-separated words of an element's text.
std::vector<std::string> Words(const XMLElement* element) {
  std::vector<std::string> words;
  const char* text = element->GetText();
  if (text == nullptr) return words;
  const char* end = text + std::strlen(text);
  while (text < end) {
    while (text < end && IsSpace(*text)) ++text;
    const char* start = text;
    while (text < end && !IsSpace(*text)) ++text;
    if (text > start) words.emplace_back(start, text);
  }
  return words;
}

// The finite numbers of an element's text, whatever white space surrounds
// them. Fails naming the element when a word is not a finite number.
Result<std::vector<double>> Numbers(const XMLElement* element) {
  std::vector<double> numbers;
  const char* text = element->GetText();
  if (text == nullptr) return numbers;
  const char* end = text + std::strlen(text);
  while (text < end) {
    while (text < end && IsSpace(*text)) ++text;
    const char* start = text;
    while (text < end && !IsSpace(*text)) ++text;
    if (text == start) break;
    const char* first = start + (*start == '+' ? 1 : 0);
    double value = 0;
    const auto [stop, error] = std::from_chars(first, text, value);
    if (error != std::errc() || stop != text || !std::isfinite(value)) {
      return InvalidInput(
          Where(element) + " holds '" +
          std::string(start, std::min<size_t>(text - start, 40)) +
          "', which is not a finite number");
    }
    numbers.push_back(value);
  }
  return numbers;
}

// A number as short as it reads back exactly.
std::string NumberText(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// A <source>: its array and how its accessor reads it.
struct Source {
  std::string id;
  int line = 0;
  std::vector<double> numbers;
  std::vector<std::string> names;
  bool numeric = false;
  size_t count = 0;
  size_t stride = 1;
  size_t offset = 0;
  // What its <float_array> says of its count where that is not the count
  // of numbers it holds; empty when they agree or it says nothing.
  std::string countDisagrees;
};

// `array`'s count attribute against the `held` numbers it holds: empty
// when it has none or they agree, else what it says.
std::string CountDisagreement(const XMLElement* array, size_t held) {
  const char* stated = array->Attribute("count");
  if (stated == nullptr) return "";
  uint64_t count = 0;
  if (array->QueryUnsigned64Attribute("count", &count) ==
          tinyxml2::XML_SUCCESS &&
      count == held) {
    return "";
  }
  return "<float_array> '" + Attribute(array, "id").substr(0, 80) +
         "' at line " + std::to_string(array->GetLineNum()) + " says count='" +
         std::string(stated).substr(0, 40) + "' but holds " +
         std::to_string(held) + " numbers";
}

Result<size_t> UnsignedAttribute(const XMLElement* element, const char* name,
                                 size_t fallback) {
  if (element->Attribute(name) == nullptr) return fallback;
  uint64_t value = 0;
  if (element->QueryUnsigned64Attribute(name, &value) !=
          tinyxml2::XML_SUCCESS ||
      value > SIZE_MAX) {
    return InvalidInput(Where(element) + " has " + name + "='" +
                        Attribute(element, name).substr(0, 40) +
                        "', which is not a count");
  }
  return static_cast<size_t>(value);
}

Result<Source> ReadSource(const XMLElement* element) {
  Source source;
  source.id = Attribute(element, "id");
  source.line = element->GetLineNum();
  if (const XMLElement* floats = element->FirstChildElement("float_array")) {
    Result<std::vector<double>> numbers = Numbers(floats);
    if (!numbers) return numbers.error();
    source.numbers = std::move(numbers).value();
    source.numeric = true;
    source.countDisagrees = CountDisagreement(floats, source.numbers.size());
  } else if (const XMLElement* names =
                 element->FirstChildElement("Name_array")) {
    source.names = Words(names);
  } else if (const XMLElement* ids =
                 element->FirstChildElement("IDREF_array")) {
    source.names = Words(ids);
  }
  const size_t available =
      source.numeric ? source.numbers.size() : source.names.size();
  const XMLElement* common = element->FirstChildElement("technique_common");
  const XMLElement* accessor =
      common != nullptr ? common->FirstChildElement("accessor") : nullptr;
  if (accessor == nullptr) {
    source.count = available;
    return source;
  }
  const Result<size_t> count = UnsignedAttribute(accessor, "count", 0);
  const Result<size_t> stride = UnsignedAttribute(accessor, "stride", 1);
  const Result<size_t> offset = UnsignedAttribute(accessor, "offset", 0);
  if (!count) return count.error();
  if (!stride) return stride.error();
  if (!offset) return offset.error();
  source.count = count.value();
  source.stride = stride.value();
  source.offset = offset.value();
  // Every key's values must lie inside the array: offset + count * stride
  // <= available, checked without overflow.
  const bool inside =
      source.stride > 0 && source.offset <= available &&
      (source.count == 0 ||
       (source.stride <= available - source.offset &&
        source.count <= (available - source.offset) / source.stride));
  if (!inside) {
    return InvalidInput("source '" + source.id + "' (line " +
                        std::to_string(source.line) + "): its accessor reads " +
                        std::to_string(source.count) + " keys of " +
                        std::to_string(source.stride) + " values from " +
                        std::to_string(source.offset) + ", outside the " +
                        std::to_string(available) + " values of its array");
  }
  return source;
}

struct ElementTag {
  const char* tag;
  ColladaElementKind kind;
};
constexpr ElementTag kElementTags[] = {
    {"translate", ColladaElementKind::kTranslate},
    {"rotate", ColladaElementKind::kRotate},
    {"scale", ColladaElementKind::kScale},
    {"matrix", ColladaElementKind::kMatrix},
    {"lookat", ColladaElementKind::kLookAt},
    {"skew", ColladaElementKind::kSkew}};

// The <float_array>s named in a warning each where their count attribute
// disagrees with the numbers they hold; any more are counted in one.
constexpr size_t kCountWarnings = 5;

class Reader {
 public:
  Result<ColladaFile> Read(const XMLElement* root);

 private:
  Status ReadAsset(const XMLElement* root);
  Status ReadNode(const XMLElement* element, int* index);
  Status ReadSources(const XMLElement* root);
  Status ReadAnimation(const XMLElement* element, int* index);
  Result<ColladaSampler> ReadSampler(const XMLElement* sampler,
                                     const std::string& where);
  void ReadClips(const XMLElement* root);
  void ReadControllers(const XMLElement* root);

  ColladaFile file_;
  std::map<std::string, Source> sources_;
  std::map<std::string, const XMLElement*> samplers_;
};

Status Reader::ReadAsset(const XMLElement* root) {
  const XMLElement* asset = root->FirstChildElement("asset");
  if (asset == nullptr) return {};
  if (const XMLElement* up = asset->FirstChildElement("up_axis")) {
    std::vector<std::string> words = Words(up);
    const std::string axis = words.size() == 1 ? words[0] : "";
    if (axis == "X_UP" || axis == "Y_UP" || axis == "Z_UP") {
      file_.upAxis = axis;
    } else {
      file_.warnings.push_back("<up_axis> '" +
                               std::string(up->GetText() ? up->GetText() : "") +
                               "' is none of X_UP, Y_UP, Z_UP: taken as Y_UP");
    }
  }
  if (const XMLElement* unit = asset->FirstChildElement("unit")) {
    if (unit->Attribute("meter") != nullptr) {
      double metres = 0;
      const std::string text = Attribute(unit, "meter");
      size_t at = 0;
      while (at < text.size() && IsSpace(text[at])) ++at;
      size_t end = text.size();
      while (end > at && IsSpace(text[end - 1])) --end;
      const auto [stop, error] =
          std::from_chars(text.data() + at, text.data() + end, metres);
      if (error == std::errc() && stop == text.data() + end &&
          std::isfinite(metres) && metres > 0) {
        file_.unitMetres = metres;
      } else {
        file_.warnings.push_back("<unit meter='" + text.substr(0, 40) +
                                 "'> is not a positive number: taken as 1");
      }
    }
  }
  return {};
}

Status Reader::ReadNode(const XMLElement* element, int* index) {
  *index = static_cast<int>(file_.nodes.size());
  file_.nodes.emplace_back();
  ColladaNode node;
  node.id = Attribute(element, "id");
  node.name = Attribute(element, "name");
  node.sid = Attribute(element, "sid");
  node.joint = Attribute(element, "type") == "JOINT";
  node.line = element->GetLineNum();
  for (const XMLElement* child = element->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    const char* tag = child->Name();
    if (std::strcmp(tag, "node") == 0) {
      int childIndex = -1;
      const Status read = ReadNode(child, &childIndex);
      if (!read) return read;
      node.children.push_back({childIndex, ""});
    } else if (std::strcmp(tag, "instance_node") == 0) {
      node.children.push_back({-1, Attribute(child, "url")});
    } else if (std::strcmp(tag, "instance_geometry") == 0) {
      node.geometry = true;
    } else if (std::strcmp(tag, "instance_controller") == 0) {
      node.geometry = true;
      ColladaControllerInstance instance;
      instance.url = Attribute(child, "url");
      for (const XMLElement* skeleton = child->FirstChildElement("skeleton");
           skeleton; skeleton = skeleton->NextSiblingElement("skeleton")) {
        std::vector<std::string> words = Words(skeleton);
        if (!words.empty()) instance.skeletons.push_back(words[0]);
      }
      node.controllers.push_back(std::move(instance));
    } else if (std::strcmp(tag, "instance_camera") == 0) {
      node.camera = true;
    } else if (std::strcmp(tag, "instance_light") == 0) {
      node.light = true;
    } else {
      for (const ElementTag& known : kElementTags) {
        if (std::strcmp(tag, known.tag) != 0) continue;
        Result<std::vector<double>> values = Numbers(child);
        if (!values) return values.error();
        const size_t size = static_cast<size_t>(ColladaElementSize(known.kind));
        if (values.value().size() != size) {
          return InvalidInput(Where(child) + " holds " +
                              std::to_string(values.value().size()) +
                              " numbers, where <" + known.tag + "> takes " +
                              std::to_string(size));
        }
        node.elements.push_back(
            {known.kind, Attribute(child, "sid"), std::move(values).value()});
      }
    }
  }
  file_.nodes[*index] = std::move(node);
  return {};
}

Status Reader::ReadSources(const XMLElement* root) {
  // Sources and samplers live inside <animation>s at any depth; they are
  // referenced by id from anywhere.
  std::vector<std::pair<int, std::string>> disagreements;  // line, what
  std::vector<const XMLElement*> stack;
  for (const XMLElement* library =
           root->FirstChildElement("library_animations");
       library; library = library->NextSiblingElement("library_animations")) {
    for (const XMLElement* a = library->FirstChildElement("animation"); a;
         a = a->NextSiblingElement("animation")) {
      stack.push_back(a);
    }
  }
  while (!stack.empty()) {
    const XMLElement* animation = stack.back();
    stack.pop_back();
    for (const XMLElement* child = animation->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
      const char* tag = child->Name();
      if (std::strcmp(tag, "animation") == 0) {
        stack.push_back(child);
      } else if (std::strcmp(tag, "source") == 0) {
        Result<Source> source = ReadSource(child);
        if (!source) return source.error();
        if (!source.value().countDisagrees.empty()) {
          disagreements.emplace_back(source.value().line,
                                     source.value().countDisagrees);
        }
        sources_.emplace(source.value().id, std::move(source).value());
      } else if (std::strcmp(tag, "sampler") == 0) {
        samplers_.emplace(Attribute(child, "id"), child);
      }
    }
  }
  // Named in document order.
  std::sort(disagreements.begin(), disagreements.end());
  for (size_t i = 0; i < disagreements.size() && i < kCountWarnings; ++i) {
    file_.warnings.push_back(disagreements[i].second +
                             ": the numbers it holds are used");
  }
  if (disagreements.size() > kCountWarnings) {
    file_.warnings.push_back(
        std::to_string(disagreements.size() - kCountWarnings) +
        " more <float_array>s hold another count of numbers than their "
        "count says: the numbers each holds are used");
  }
  return {};
}

// Copies `count` keys of `source`, `width` numbers each, into `out`.
void CopyKeys(const Source& source, size_t count, size_t width,
              std::vector<double>* out) {
  out->reserve(count * width);
  for (size_t k = 0; k < count; ++k) {
    const size_t at = source.offset + k * source.stride;
    out->insert(out->end(), source.numbers.begin() + at,
                source.numbers.begin() + at + width);
  }
}

Result<ColladaSampler> Reader::ReadSampler(const XMLElement* element,
                                           const std::string& where) {
  ColladaSampler sampler;
  sampler.id = Attribute(element, "id");
  sampler.preBehavior = Attribute(element, "pre_behavior");
  sampler.postBehavior = Attribute(element, "post_behavior");
  enum { kInput, kOutput, kInterpolation, kIn, kOut, kCount };
  static const char* const kSemantics[kCount] = {
      "INPUT", "OUTPUT", "INTERPOLATION", "IN_TANGENT", "OUT_TANGENT"};
  const Source* inputs[kCount] = {};
  for (const XMLElement* input = element->FirstChildElement("input"); input;
       input = input->NextSiblingElement("input")) {
    for (int s = 0; s < kCount; ++s) {
      if (Attribute(input, "semantic") != kSemantics[s]) continue;
      const std::string url = Attribute(input, "source");
      const auto found = sources_.find(LocalReference(url));
      if (found == sources_.end()) {
        return InvalidInput(where + ": its " + kSemantics[s] + " source '" +
                            url.substr(0, 80) + "' is not in the file");
      }
      inputs[s] = &found->second;
    }
  }
  if (inputs[kInput] == nullptr || inputs[kOutput] == nullptr) {
    return InvalidInput(where + ": its sampler has no INPUT or no OUTPUT");
  }
  const Source& times = *inputs[kInput];
  const Source& values = *inputs[kOutput];
  const size_t keys = times.count;
  for (int s = 0; s < kCount; ++s) {
    const Source* source = inputs[s];
    if (source == nullptr) continue;
    const bool wantsNames = s == kInterpolation;
    if (source->count > 0 && source->numeric == wantsNames) {
      return InvalidInput(where + ": its " + kSemantics[s] + " source '" +
                          source->id + "' holds no " +
                          (wantsNames ? "names" : "numbers"));
    }
    if (source->count != keys) {
      return InvalidInput(where + ": " + std::to_string(keys) +
                          " key times but " + std::to_string(source->count) +
                          " " + kSemantics[s] + " entries (source '" +
                          source->id + "')");
    }
  }
  if (keys == 0) return InvalidInput(where + ": its sampler has no keys");
  // An INPUT reads one time a key; an OUTPUT all the numbers of a key.
  CopyKeys(times, keys, 1, &sampler.times);
  for (size_t k = 1; k < keys; ++k) {
    if (sampler.times[k] >= sampler.times[k - 1]) continue;
    return InvalidInput(
        where + ": sampler '" + sampler.id.substr(0, 80) + "', INPUT source '" +
        times.id.substr(0, 80) + "': key " + std::to_string(k) + " is at " +
        NumberText(sampler.times[k]) + " s, before key " +
        std::to_string(k - 1) + " at " + NumberText(sampler.times[k - 1]) +
        " s: expected key times that do not decrease (keys at one time make "
        "a step)");
  }
  if (values.stride > 64) {
    return InvalidInput(where + ": its OUTPUT source '" + values.id + "' has " +
                        std::to_string(values.stride) +
                        " values a key, more than any transform takes");
  }
  sampler.width = static_cast<int>(values.stride);
  CopyKeys(values, keys, values.stride, &sampler.values);
  for (int s : {kIn, kOut}) {
    const Source* source = inputs[s];
    if (source == nullptr) continue;
    if (source->stride > 128) {
      return InvalidInput(where + ": its " + std::string(kSemantics[s]) +
                          " source '" + source->id + "' has " +
                          std::to_string(source->stride) + " values a key");
    }
    CopyKeys(*source, keys, source->stride,
             s == kIn ? &sampler.inTangents : &sampler.outTangents);
    (s == kIn ? sampler.inWidth : sampler.outWidth) =
        static_cast<int>(source->stride);
  }
  if (const Source* modes = inputs[kInterpolation]) {
    for (size_t k = 0; k < keys; ++k) {
      sampler.interpolations.push_back(
          modes->names[modes->offset + k * modes->stride]);
    }
  }
  return sampler;
}

Status Reader::ReadAnimation(const XMLElement* element, int* index) {
  *index = static_cast<int>(file_.animations.size());
  file_.animations.emplace_back();
  ColladaAnimation animation;
  animation.id = Attribute(element, "id");
  animation.name = Attribute(element, "name");
  const std::string label =
      animation.name.empty() ? animation.id : animation.name;
  for (const XMLElement* child = element->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    const char* tag = child->Name();
    if (std::strcmp(tag, "animation") == 0) {
      int childIndex = -1;
      const Status read = ReadAnimation(child, &childIndex);
      if (!read) return read;
      animation.children.push_back(childIndex);
    } else if (std::strcmp(tag, "channel") == 0) {
      ColladaChannel channel;
      channel.target = Attribute(child, "target");
      channel.animation = label;
      const std::string where = "animation '" + label + "', channel '" +
                                channel.target.substr(0, 120) + "' (line " +
                                std::to_string(child->GetLineNum()) + ")";
      const std::string url = Attribute(child, "source");
      const auto sampler = samplers_.find(LocalReference(url));
      if (sampler == samplers_.end()) {
        return InvalidInput(where + ": its sampler '" + url.substr(0, 80) +
                            "' is not in the file");
      }
      Result<ColladaSampler> read = ReadSampler(sampler->second, where);
      if (!read) return read.error();
      channel.sampler = std::move(read).value();
      animation.channels.push_back(std::move(channel));
    }
  }
  file_.animations[*index] = std::move(animation);
  return {};
}

void Reader::ReadClips(const XMLElement* root) {
  for (const XMLElement* library =
           root->FirstChildElement("library_animation_clips");
       library;
       library = library->NextSiblingElement("library_animation_clips")) {
    for (const XMLElement* element =
             library->FirstChildElement("animation_clip");
         element; element = element->NextSiblingElement("animation_clip")) {
      ColladaClip clip;
      clip.name = Attribute(element, "name");
      if (clip.name.empty()) clip.name = Attribute(element, "id");
      double value = 0;
      if (element->QueryDoubleAttribute("start", &value) ==
              tinyxml2::XML_SUCCESS &&
          std::isfinite(value)) {
        clip.start = value;
      }
      if (element->QueryDoubleAttribute("end", &value) ==
              tinyxml2::XML_SUCCESS &&
          std::isfinite(value)) {
        clip.end = value;
      }
      for (const XMLElement* instance =
               element->FirstChildElement("instance_animation");
           instance;
           instance = instance->NextSiblingElement("instance_animation")) {
        clip.animations.push_back(Attribute(instance, "url"));
      }
      file_.clips.push_back(std::move(clip));
    }
  }
}

void Reader::ReadControllers(const XMLElement* root) {
  for (const XMLElement* library =
           root->FirstChildElement("library_controllers");
       library; library = library->NextSiblingElement("library_controllers")) {
    for (const XMLElement* element = library->FirstChildElement("controller");
         element; element = element->NextSiblingElement("controller")) {
      ColladaController controller;
      if (const XMLElement* morph = element->FirstChildElement("morph")) {
        controller.morphSource = Attribute(morph, "source");
      }
      const XMLElement* skin = element->FirstChildElement("skin");
      const XMLElement* joints =
          skin != nullptr ? skin->FirstChildElement("joints") : nullptr;
      controller.skin = skin != nullptr;
      for (const XMLElement* input =
               joints != nullptr ? joints->FirstChildElement("input") : nullptr;
           input; input = input->NextSiblingElement("input")) {
        if (Attribute(input, "semantic") != "JOINT") continue;
        const std::string id = LocalReference(Attribute(input, "source"));
        for (const XMLElement* source = skin->FirstChildElement("source");
             source; source = source->NextSiblingElement("source")) {
          if (Attribute(source, "id") != id) continue;
          const XMLElement* array = source->FirstChildElement("IDREF_array");
          controller.jointsAreIds = array != nullptr;
          if (array == nullptr) array = source->FirstChildElement("Name_array");
          if (array != nullptr) controller.joints = Words(array);
          break;
        }
        break;
      }
      file_.controllers.emplace(Attribute(element, "id"),
                                std::move(controller));
    }
  }
}

Result<ColladaFile> Reader::Read(const XMLElement* root) {
  const Status asset = ReadAsset(root);
  if (!asset) return asset.error();
  // The visual scene the file instances, else its first.
  std::string sceneId;
  if (const XMLElement* scene = root->FirstChildElement("scene")) {
    if (const XMLElement* instance =
            scene->FirstChildElement("instance_visual_scene")) {
      sceneId = LocalReference(Attribute(instance, "url"));
    }
  }
  const XMLElement* visualScene = nullptr;
  const XMLElement* first = nullptr;
  for (const XMLElement* library =
           root->FirstChildElement("library_visual_scenes");
       library && visualScene == nullptr;
       library = library->NextSiblingElement("library_visual_scenes")) {
    for (const XMLElement* scene = library->FirstChildElement("visual_scene");
         scene; scene = scene->NextSiblingElement("visual_scene")) {
      if (first == nullptr) first = scene;
      if (!sceneId.empty() && Attribute(scene, "id") == sceneId) {
        visualScene = scene;
        break;
      }
    }
  }
  if (visualScene == nullptr) {
    if (first != nullptr && !sceneId.empty()) {
      file_.warnings.push_back("<instance_visual_scene> names '" +
                               sceneId.substr(0, 80) +
                               "', which is not in the file: the first "
                               "visual scene is read");
    }
    visualScene = first;
  }
  if (visualScene == nullptr) {
    return InvalidInput("the COLLADA file has no visual scene");
  }
  file_.sceneName = Attribute(visualScene, "name");
  if (file_.sceneName.empty()) file_.sceneName = Attribute(visualScene, "id");
  for (const XMLElement* node = visualScene->FirstChildElement("node"); node;
       node = node->NextSiblingElement("node")) {
    int index = -1;
    const Status read = ReadNode(node, &index);
    if (!read) return read.error();
    file_.sceneNodes.push_back(index);
  }
  for (const XMLElement* library = root->FirstChildElement("library_nodes");
       library; library = library->NextSiblingElement("library_nodes")) {
    for (const XMLElement* node = library->FirstChildElement("node"); node;
         node = node->NextSiblingElement("node")) {
      int index = -1;
      const Status read = ReadNode(node, &index);
      if (!read) return read.error();
    }
  }
  const Status sources = ReadSources(root);
  if (!sources) return sources.error();
  for (const XMLElement* library =
           root->FirstChildElement("library_animations");
       library; library = library->NextSiblingElement("library_animations")) {
    for (const XMLElement* a = library->FirstChildElement("animation"); a;
         a = a->NextSiblingElement("animation")) {
      int index = -1;
      const Status read = ReadAnimation(a, &index);
      if (!read) return read.error();
      file_.topAnimations.push_back(index);
    }
  }
  ReadClips(root);
  ReadControllers(root);
  return std::move(file_);
}

// Skips `<?...?>`, `<!--...-->` and `<!...>` from `at`; false when none
// starts there.
bool SkipMarkup(const std::string& bytes, size_t* at) {
  const auto skipTo = [&](const char* end) {
    const size_t found = bytes.find(end, *at);
    *at = found == std::string::npos ? bytes.size() : found + std::strlen(end);
    return true;
  };
  if (bytes.compare(*at, 2, "<?") == 0) return skipTo("?>");
  if (bytes.compare(*at, 4, "<!--") == 0) return skipTo("-->");
  if (bytes.compare(*at, 2, "<!") == 0) return skipTo(">");
  return false;
}

}  // namespace

int ColladaElementSize(ColladaElementKind kind) {
  switch (kind) {
    case ColladaElementKind::kRotate:
      return 4;
    case ColladaElementKind::kMatrix:
      return 16;
    case ColladaElementKind::kLookAt:
      return 9;
    case ColladaElementKind::kSkew:
      return 7;
    case ColladaElementKind::kTranslate:
    case ColladaElementKind::kScale:
    default:
      return 3;
  }
}

const char* ColladaElementTag(ColladaElementKind kind) {
  for (const ElementTag& known : kElementTags) {
    if (known.kind == kind) return known.tag;
  }
  return "";
}

Result<ColladaFile> ParseColladaFile(const std::string& bytes) {
  tinyxml2::XMLDocument document;
  const tinyxml2::XMLError parsed = document.Parse(bytes.data(), bytes.size());
  if (parsed == tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED) {
    return InvalidInput(
        "the XML nests deeper than the " +
        std::to_string(TINYXML2_MAX_ELEMENT_DEPTH) +
        " levels kin reads (line " + std::to_string(document.ErrorLineNum()) +
        "; a chain of about " + std::to_string(TINYXML2_MAX_ELEMENT_DEPTH - 5) +
        " nested nodes)");
  }
  if (parsed != tinyxml2::XML_SUCCESS) {
    return InvalidInput(std::string("the COLLADA file is not well-formed "
                                    "XML: ") +
                        document.ErrorStr());
  }
  const XMLElement* root = document.RootElement();
  if (root == nullptr || std::strcmp(root->Name(), "COLLADA") != 0) {
    return InvalidInput("the file's root element is not COLLADA");
  }
  return Reader().Read(root);
}

bool LooksLikeCollada(const std::string& bytes) {
  size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (at < bytes.size()) {
    while (at < bytes.size() && IsSpace(bytes[at])) ++at;
    if (!SkipMarkup(bytes, &at)) break;
  }
  const std::string tag = "<COLLADA";
  if (bytes.compare(at, tag.size(), tag) != 0) return false;
  const size_t next = at + tag.size();
  return next < bytes.size() &&
         (IsSpace(bytes[next]) || bytes[next] == '>' || bytes[next] == '/');
}

}  // namespace kin::host
