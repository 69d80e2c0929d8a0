// The scene's promises (scene_promises.h): a small scene that keeps them
// all, and for each promise the same scene with that one broken, which
// must fail as an internal error naming the promise and where.
#include "host/source/scene_promises.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kin::host {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class OneRow : public KeyRows {
 public:
  OneRow(int64_t count, int slots) : KeyRows(count, 30, slots) {}
  Result<std::unique_ptr<KeyRowReader>> Open() const override {
    return InternalError("not read in these tests");
  }
};

SharedCurve TwoKeys(double first, double second) {
  ScalarCurve curve;
  curve.keys.resize(2);
  curve.keys[0].time = first;
  curve.keys[1].time = second;
  return std::make_shared<const ScalarCurve>(curve);
}

// An importer's root, a bone made of parts with a property animated on
// layer 1 of two, a skin joint, and a clip with keys, rows and a window.
SourceScene GoodScene() {
  SourceScene scene;
  scene.rootFromImporter = true;
  scene.unitMetres = 0.01;
  scene.nodes.resize(3);
  scene.nodes[1].parent = 0;
  scene.nodes[2].parent = 1;
  SourceNode& parted = scene.nodes[2];
  parted.properties = {{"Lcl Translation", {1, 2, 3}},
                       {"Lcl Rotation", {}},
                       {"Axis", {0, 0, 1}},
                       {"Angle", {90, 0, 0}}};
  TransformPart translate;
  translate.property = 0;
  TransformPart axisAngle;
  axisAngle.kind = TransformPart::Kind::kAxisAngle;
  axisAngle.property = 2;  // takes properties 2 and 3
  parted.parts = {translate, axisAngle};
  scene.skinJoints = {1, 2};
  SourceAnimation clip;
  clip.durationSeconds = 1;
  clip.endSeconds = 1;
  clip.frameRate = 30;
  clip.layers.resize(2);
  clip.layers[1].weightCurve = TwoKeys(0, 1);
  SourceChannel keyed;
  keyed.node = 1;
  keyed.positions = {{0, {}}, {0, {}}, {1, {1, 0, 0}}};  // a step at 0
  keyed.rotations = {{0, {}}};
  keyed.rows = std::make_shared<OneRow>(1, 2);
  keyed.rowSlot = 1;
  SourceChannel curved;
  curved.node = 2;
  PropertyCurves set;
  set.property = 1;
  set.layer = 1;
  set.curves[2] = TwoKeys(0, 0.5);
  curved.curves = {set};
  clip.channels = {keyed, curved};
  scene.animations = {clip};
  return scene;
}

SourceAnimation& Clip(SourceScene& scene) { return scene.animations[0]; }
SourceChannel& Keyed(SourceScene& scene) { return Clip(scene).channels[0]; }
PropertyCurves& Set(SourceScene& scene) {
  return Clip(scene).channels[1].curves[0];
}
// `shared` replaced by a copy of its curve changed by `edit`.
void EditCurve(SharedCurve& shared,
               const std::function<void(ScalarCurve&)>& edit) {
  ScalarCurve copy = *shared;
  edit(copy);
  shared = std::make_shared<const ScalarCurve>(copy);
}

struct BrokenPromise {
  const char* promise;
  std::function<void(SourceScene&)> breakIt;
  const char* said;  // in the message, with where it is
};

const BrokenPromise kBrokenPromises[] = {
    {"at least one node", [](SourceScene& s) { s.nodes.clear(); }, "no node"},
    {"the root has no parent", [](SourceScene& s) { s.nodes[0].parent = 1; },
     "node 0: the root has a parent"},
    {"parents before children", [](SourceScene& s) { s.nodes[1].parent = 2; },
     "node 1: its parent 2 does not come before it"},
    {"a parent exists", [](SourceScene& s) { s.nodes[2].parent = -1; },
     "node 2: its parent -1"},
    {"finite rest position",
     [](SourceScene& s) { s.nodes[1].position.y = kNaN; },
     "node 1: a rest transform"},
    {"finite rest rotation",
     [](SourceScene& s) { s.nodes[1].rotation.w = kInfinity; },
     "node 1: a rest transform"},
    {"finite rest scale", [](SourceScene& s) { s.nodes[2].scale.z = kNaN; },
     "node 2: a rest transform"},
    {"finite properties",
     [](SourceScene& s) { s.nodes[2].properties[3].value.x = kNaN; },
     "node 2: property 'Angle'"},
    {"a part's property exists",
     [](SourceScene& s) { s.nodes[2].parts[0].property = -1; },
     "node 2, part 0: its properties"},
    {"all of a part's properties exist",
     [](SourceScene& s) { s.nodes[2].parts[1].property = 3; },
     "node 2, part 1: its properties"},
    {"skin joints in range", [](SourceScene& s) { s.skinJoints[1] = 3; },
     "skin joint 1: node 3"},
    {"no skin joint on the importer's root",
     [](SourceScene& s) { s.skinJoints[0] = 0; }, "skin joint 0: node 0"},
    {"a positive unit", [](SourceScene& s) { s.unitMetres = 0; }, "a unit"},
    {"a finite unit", [](SourceScene& s) { s.unitMetres = kInfinity; },
     "a unit"},
    {"a finite start", [](SourceScene& s) { Clip(s).startSeconds = kNaN; },
     "clip 0: a window"},
    {"a finite end", [](SourceScene& s) { Clip(s).endSeconds = kInfinity; },
     "clip 0: a window"},
    {"a duration not negative",
     [](SourceScene& s) { Clip(s).durationSeconds = -1; },
     "clip 0: a duration"},
    {"a finite duration",
     [](SourceScene& s) { Clip(s).durationSeconds = kNaN; },
     "clip 0: a duration"},
    {"a positive clip rate", [](SourceScene& s) { Clip(s).frameRate = 0; },
     "clip 0: a frame rate"},
    {"a finite layer weight",
     [](SourceScene& s) { Clip(s).layers[0].weight = kNaN; },
     "clip 0, layer 0: a weight"},
    {"a weight curve keeps the curves' promises",
     [](SourceScene& s) {
       EditCurve(Clip(s).layers[1].weightCurve,
                 [](ScalarCurve& c) { c.keys[1].value = kNaN; });
     },
     "clip 0, layer 1 weight curve, key 1: a number"},
    {"a channel's node exists", [](SourceScene& s) { Keyed(s).node = 3; },
     "clip 0, channel 0: node 3"},
    {"no channel on the importer's root",
     [](SourceScene& s) { Keyed(s).node = 0; }, "clip 0, channel 0: node 0"},
    {"finite key times",
     [](SourceScene& s) { Keyed(s).positions[1].time = kNaN; },
     "clip 0, channel 0 position key 1: a number"},
    {"finite key values",
     [](SourceScene& s) { Keyed(s).rotations[0].value.z = kInfinity; },
     "clip 0, channel 0 rotation key 0: a number"},
    {"key times do not decrease",
     [](SourceScene& s) { Keyed(s).positions[2].time = -1; },
     "clip 0, channel 0 position key 2: earlier"},
    {"key rows hold a row",
     [](SourceScene& s) { Keyed(s).rows = std::make_shared<OneRow>(0, 2); },
     "clip 0, channel 0: key rows"},
    {"a channel's slot is in its rows",
     [](SourceScene& s) { Keyed(s).rowSlot = 2; },
     "clip 0, channel 0: key rows"},
    {"a curve set's property exists",
     [](SourceScene& s) { Set(s).property = 4; },
     "clip 0, channel 1, curve set 0: property 4"},
    {"a curve set's layer exists", [](SourceScene& s) { Set(s).layer = 2; },
     "clip 0, channel 1, curve set 0: layer 2"},
    {"layer 0 alone in a clip without layers",
     [](SourceScene& s) {
       Clip(s).layers.clear();
       Set(s).layer = 1;
     },
     "clip 0, channel 1, curve set 0: layer 1"},
    {"a finite curve set value", [](SourceScene& s) { Set(s).value.x = kNaN; },
     "clip 0, channel 1, curve set 0: a value"},
    {"a curve has keys",
     [](SourceScene& s) {
       EditCurve(Set(s).curves[2], [](ScalarCurve& c) { c.keys.clear(); });
     },
     "clip 0, channel 1, curve set 0, curve 2: a curve without keys"},
    {"finite curve handles",
     [](SourceScene& s) {
       EditCurve(Set(s).curves[2],
                 [](ScalarCurve& c) { c.keys[0].leftTime = kNaN; });
     },
     "curve 2, key 0: a number"},
    {"curve key times do not decrease",
     [](SourceScene& s) {
       EditCurve(Set(s).curves[2],
                 [](ScalarCurve& c) { c.keys[1].time = -0.5; });
     },
     "curve 2, key 1: earlier"},
};

TEST(ScenePromises, AGoodSceneKeepsThemAll) {
  const Status status = CheckScenePromises(GoodScene());
  EXPECT_TRUE(status) << status.error().message;
  // A scene whose node 0 is the file's own may name it.
  SourceScene fileRoot = GoodScene();
  fileRoot.rootFromImporter = false;
  fileRoot.skinJoints = {0};
  Keyed(fileRoot).node = 0;
  EXPECT_TRUE(CheckScenePromises(fileRoot));
}

TEST(ScenePromises, EachBrokenPromiseIsNamed) {
  for (const BrokenPromise& broken : kBrokenPromises) {
    SCOPED_TRACE(broken.promise);
    SourceScene scene = GoodScene();
    broken.breakIt(scene);
    const Status status = CheckScenePromises(scene);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, ErrorKind::kInternal);
    EXPECT_NE(status.error().message.find(broken.said), std::string::npos)
        << status.error().message;
  }
}

}  // namespace
}  // namespace kin::host
