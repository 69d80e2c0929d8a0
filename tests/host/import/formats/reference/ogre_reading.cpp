// An Ogre XML skeleton (.skeleton.xml), read with tinyxml2:
//   - <bones><bone id name><position x y z/><rotation angle><axis x y z/>
//     </rotation>[<scale x y z/>]</bone>: each bone's binding pose relative
//     to its parent; the angle is in radians about the (unit) axis;
//   - <bonehierarchy><boneparent bone parent/>: the tree; children come in
//     the order of <bones>;
//   - <animations><animation name length><tracks><track bone><keyframes>
//     <keyframe time><translate/><rotate angle><axis/></rotate>[<scale/>]:
//     times in seconds; each key is relative to the binding pose: position
//     bind + translate, rotation bind · rotate, scale bind × scale.
//   - Between keys Ogre interpolates linearly, rotations too (its default:
//     normalized linear interpolation on the shorter arc); before the first
//     key and after the last the end keys hold; a bone without a track keeps
//     its binding pose.
// Frames: an Ogre clip has a length in seconds and no rate: it is sampled
// at the rate asked for (kin's default, 30 a second), frame n at n / fps
// seconds, the last frame the last at or before its length
// (floor(length · fps + 0.001)), as kin samples a clip.
#include <tinyxml2.h>

#include <cmath>
#include <map>
#include <stdexcept>

#include "format_readers.h"
#include "node_tree.h"

namespace formats_reference {

namespace {

struct OgreKeys {
  Track<Vec3> translate, scale;
  Track<Quat> rotate;
};

[[noreturn]] void Fail(const std::string& what, const tinyxml2::XMLElement* e,
                       const std::string& message) {
  throw std::runtime_error(
      what + ":" + std::to_string(e ? e->GetLineNum() : 0) + ": " + message);
}

double Attribute(const std::string& what, const tinyxml2::XMLElement* e,
                 const char* name, double fallback, bool required) {
  const char* text = e->Attribute(name);
  if (text == nullptr) {
    if (required) {
      Fail(what, e, std::string("<") + e->Name() + "> has no " + name);
    }
    return fallback;
  }
  double v = 0;
  if (e->QueryDoubleAttribute(name, &v) != tinyxml2::XML_SUCCESS ||
      !std::isfinite(v)) {
    Fail(what, e, std::string(name) + " is not a finite number");
  }
  return v;
}

Vec3 Vector(const std::string& what, const tinyxml2::XMLElement* e,
            double fallback) {
  if (e == nullptr) return {fallback, fallback, fallback};
  return {Attribute(what, e, "x", 0, true), Attribute(what, e, "y", 0, true),
          Attribute(what, e, "z", 0, true)};
}

// <rotation angle=..><axis/></rotation> (or <rotate>), as a quaternion.
Quat AngleAxis(const std::string& what, const tinyxml2::XMLElement* e) {
  if (e == nullptr) return Quat{};
  const double angle = Attribute(what, e, "angle", 0, true);
  Vec3 axis = Vector(what, e->FirstChildElement("axis"), 0);
  const double length =
      std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (length == 0) {
    if (angle != 0) Fail(what, e, "a rotation about a zero axis");
    return Quat{};
  }
  const double s = std::sin(angle / 2) / length;
  return Quat{axis[0] * s, axis[1] * s, axis[2] * s, std::cos(angle / 2)};
}

// Normalized linear interpolation on the shorter arc, the end keys held.
Quat Nlerp(const Track<Quat>& track, double time) {
  if (track.empty()) return Quat{};
  if (time <= track.front().first) return track.front().second;
  if (time >= track.back().first) return track.back().second;
  size_t k = 1;
  while (track[k].first < time) ++k;
  const Quat& a = track[k - 1].second;
  Quat b = track[k].second;
  const double s =
      (time - track[k - 1].first) / (track[k].first - track[k - 1].first);
  if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0) {
    b = Quat{-b.x, -b.y, -b.z, -b.w};
  }
  return fbx_reference::Normalized(
      Quat{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z),
           a.w + s * (b.w - a.w)});
}

}  // namespace

FormatReading ReadOgreSkeleton(const std::string& xml, const std::string& what,
                               double fps) {
  if (!(fps > 0)) throw std::runtime_error("a sampling rate must be positive");
  tinyxml2::XMLDocument document;
  if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
    throw std::runtime_error(what + ": " + document.ErrorStr());
  }
  const tinyxml2::XMLElement* skeleton = document.FirstChildElement("skeleton");
  if (skeleton == nullptr) Fail(what, nullptr, "no <skeleton>");
  const tinyxml2::XMLElement* bonesElement =
      skeleton->FirstChildElement("bones");
  if (bonesElement == nullptr) Fail(what, skeleton, "no <bones>");

  // The bones as listed.
  struct Listed {
    std::string name;
    Vec3 position, scale;
    Quat rotation;
    int parent = -1;  // listing index
  };
  std::vector<Listed> listed;
  std::map<std::string, int> byName;
  for (const tinyxml2::XMLElement* b = bonesElement->FirstChildElement("bone");
       b != nullptr; b = b->NextSiblingElement("bone")) {
    const char* name = b->Attribute("name");
    if (name == nullptr) Fail(what, b, "a bone without a name");
    if (!byName.emplace(name, static_cast<int>(listed.size())).second) {
      Fail(what, b, std::string("two bones are called '") + name + "'");
    }
    listed.push_back({name, Vector(what, b->FirstChildElement("position"), 0),
                      Vector(what, b->FirstChildElement("scale"), 1),
                      AngleAxis(what, b->FirstChildElement("rotation")), -1});
  }
  if (listed.empty()) Fail(what, bonesElement, "no bones");
  if (const tinyxml2::XMLElement* h =
          skeleton->FirstChildElement("bonehierarchy")) {
    for (const tinyxml2::XMLElement* p = h->FirstChildElement("boneparent");
         p != nullptr; p = p->NextSiblingElement("boneparent")) {
      const char* bone = p->Attribute("bone");
      const char* parent = p->Attribute("parent");
      const auto b = byName.find(bone ? bone : "");
      const auto q = byName.find(parent ? parent : "");
      if (b == byName.end() || q == byName.end()) {
        Fail(what, p, "a boneparent names an unknown bone");
      }
      listed[b->second].parent = q->second;
    }
  }
  // Pre-order, children in listing order; "root" above several roots.
  FormatReading reading;
  std::vector<int> order;  // listing index of each bone; -1 for "root"
  int roots = 0;
  for (const Listed& l : listed) roots += l.parent < 0;
  if (roots != 1) {
    reading.bones.push_back({"root", -1});
    order.push_back(-1);
  }
  std::vector<int> boneOf(listed.size(), -1);
  std::vector<int> stack;
  for (int i = static_cast<int>(listed.size()) - 1; i >= 0; --i) {
    if (listed[i].parent < 0) stack.push_back(i);
  }
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    if (boneOf[i] >= 0) Fail(what, bonesElement, "the bones make a loop");
    boneOf[i] = static_cast<int>(reading.bones.size());
    const int parent = listed[i].parent;
    reading.bones.push_back(
        {listed[i].name, parent < 0 ? (roots != 1 ? 0 : -1) : boneOf[parent]});
    order.push_back(i);
    for (int c = static_cast<int>(listed.size()) - 1; c >= 0; --c) {
      if (listed[c].parent == i) stack.push_back(c);
    }
    if (reading.bones.size() > listed.size() + 1) {
      Fail(what, bonesElement, "the bones make a loop");
    }
  }
  for (size_t i = 0; i < listed.size(); ++i) {
    if (boneOf[i] < 0) {
      Fail(what, bonesElement,
           "bone '" + listed[i].name + "' is in a loop of parents");
    }
  }

  const tinyxml2::XMLElement* animations =
      skeleton->FirstChildElement("animations");
  for (const tinyxml2::XMLElement* a =
           animations ? animations->FirstChildElement("animation") : nullptr;
       a != nullptr; a = a->NextSiblingElement("animation")) {
    ClipReading clip;
    clip.name = a->Attribute("name") ? a->Attribute("name") : "";
    clip.fps = fps;
    clip.rateStated = false;
    const double length = Attribute(what, a, "length", 0, true);
    if (length < 0 || length * fps > (1 << 20)) {
      Fail(what, a, "length out of range");
    }
    std::vector<OgreKeys> keys(listed.size());
    const tinyxml2::XMLElement* tracks = a->FirstChildElement("tracks");
    for (const tinyxml2::XMLElement* t =
             tracks ? tracks->FirstChildElement("track") : nullptr;
         t != nullptr; t = t->NextSiblingElement("track")) {
      const auto b =
          byName.find(t->Attribute("bone") ? t->Attribute("bone") : "");
      if (b == byName.end()) Fail(what, t, "a track of an unknown bone");
      OgreKeys& k = keys[b->second];
      const tinyxml2::XMLElement* frames = t->FirstChildElement("keyframes");
      for (const tinyxml2::XMLElement* f =
               frames ? frames->FirstChildElement("keyframe") : nullptr;
           f != nullptr; f = f->NextSiblingElement("keyframe")) {
        const double time = Attribute(what, f, "time", 0, true);
        if (!k.translate.empty() && !(time > k.translate.back().first)) {
          Fail(what, f, "key times are not increasing");
        }
        k.translate.push_back(
            {time, Vector(what, f->FirstChildElement("translate"), 0)});
        k.rotate.push_back(
            {time, AngleAxis(what, f->FirstChildElement("rotate"))});
        k.scale.push_back(
            {time, Vector(what, f->FirstChildElement("scale"), 1)});
      }
    }
    const int last = static_cast<int>(std::floor(length * fps + 0.001));
    for (int n = 0; n <= std::max(last, 0); ++n) {
      const double time = n / fps;
      std::vector<Affine> model(reading.bones.size());
      for (size_t b = 0; b < reading.bones.size(); ++b) {
        const int i = order[b];
        Affine local;
        if (i >= 0) {
          const Listed& l = listed[i];
          const OgreKeys& k = keys[i];
          const Vec3 t = Sample(k.translate, time, Vec3{0, 0, 0});
          const Vec3 s = Sample(k.scale, time, Vec3{1, 1, 1});
          local = Compose(
              {l.position[0] + t[0], l.position[1] + t[1],
               l.position[2] + t[2]},
              l.rotation * Nlerp(k.rotate, time),
              {l.scale[0] * s[0], l.scale[1] * s[1], l.scale[2] * s[2]});
        }
        const int parent = reading.bones[b].parent;
        model[b] = parent < 0 ? local : model[parent] * local;
      }
      clip.frames.push_back(std::move(model));
    }
    reading.clips.push_back(std::move(clip));
  }
  return reading;
}

}  // namespace formats_reference
