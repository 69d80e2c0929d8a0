// COLLADA files the tests write, exported by `kin export`: clips cut from
// the file's animations, node names, rotation angles that turn 180 degrees
// or more between keys, BEZIER and HERMITE segments, the importer's root
// left out of model space, nesting as deep as the XML reader goes, and
// malformed animation data refused. Expected poses come from the file's own
// numbers, evaluated here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "host/import/collada/collada_importer.h"
#include "kin_parse.h"
#include "pose_math.h"
#include "test_support.h"
#include "tests/support/run_kin.h"

namespace kin::host {
namespace {

using pose_math::Rotation;
using pose_math::Transform;
using pose_math::Translation;
using run_kin::RunKin;
using testing::TempDir;

// A <source> of `values` read `stride` at a time.
std::string Source(const std::string& id, const std::vector<double>& values,
                   int stride) {
  std::ostringstream text;
  text.precision(17);
  text << "<source id=\"" << id << "\"><float_array id=\"" << id
       << "-array\" count=\"" << values.size() << "\">";
  for (double v : values) text << v << " ";
  text << "</float_array><technique_common><accessor source=\"#" << id
       << "-array\" count=\"" << values.size() / stride << "\" stride=\""
       << stride << "\"><param type=\"float\"/></accessor></technique_common>"
       << "</source>\n";
  return text.str();
}

// An <animation> with one channel on `target`.
std::string Animation(const std::string& id, const std::string& target,
                      const std::vector<double>& times,
                      const std::vector<double>& values, int stride) {
  return "<animation id=\"" + id + "\">\n" + Source(id + "-in", times, 1) +
         Source(id + "-out", values, stride) + "<sampler id=\"" + id +
         "-sampler\"><input semantic=\"INPUT\" source=\"#" + id +
         "-in\"/><input semantic=\"OUTPUT\" source=\"#" + id +
         "-out\"/></sampler>\n<channel source=\"#" + id +
         "-sampler\" target=\"" + target + "\"/>\n</animation>\n";
}

// The file's keys. Hips (id hips_id) moves along `kMove` and turns about Z
// by `kSpin`: 270 degrees in its first second. Its child arm_id (no name)
// turns about X by `kWave`, -200 degrees in one second. Of the two nodes
// named Twin, the second (twin2, turned 30 degrees about Y) slides along
// `kSlide`.
const std::vector<double> kMoveTimes = {0, 1, 2};
const std::vector<double> kMove = {0, 0, 0, 10, 0, 0, 10, 10, 0};
const std::vector<double> kSpinTimes = {0, 1, 2};
const std::vector<double> kSpin = {0, 270, 300};
const std::vector<double> kWaveTimes = {0.5, 1.5};
const std::vector<double> kWave = {0, -200};
const std::vector<double> kSlideTimes = {0, 1};
const std::vector<double> kSlide = {0, 5, 0, 0, 5, 4};

// The clips: two cut from one pair of animations, one overlapping both,
// and one of two other animations whose window runs past its last key.
struct Clip {
  const char* name;
  double start, end;
  bool move, spin, wave, slide;  // the animations it holds
};
const Clip kClips[] = {
    {"first", 0, 1, true, true, false, false},
    {"second", 1, 2, true, true, false, false},
    {"overlap", 0.5, 1.5, false, true, false, false},
    {"late", 0, 3, false, false, true, true},
};

std::string ColladaText(const std::string& animations,
                        const std::string& clips) {
  // Z up and centimetres: Assimp bakes both into its root, which is no node
  // of the file, so they must not reach the records.
  return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit name="centimeter" meter="0.01"/><up_axis>Z_UP</up_axis></asset>
<library_animations>
)" + animations +
         "</library_animations>\n" + clips + R"(
<library_visual_scenes><visual_scene id="scene" name="scene">
  <node id="hips_id" name="Hips">
    <translate sid="loc">0 0 0</translate>
    <rotate sid="rotZ">0 0 1 0</rotate>
    <node id="arm_id">
      <translate sid="loc">0 2 0</translate>
      <rotate sid="rotX">1 0 0 0</rotate>
      <node><translate>0 0 1</translate></node>
    </node>
  </node>
  <node id="twin1" name="Twin"><translate sid="loc">5 0 0</translate></node>
  <node id="twin2" name="Twin">
    <translate sid="loc">0 5 0</translate>
    <rotate sid="rotY">0 1 0 30</rotate>
  </node>
</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
}

std::string ClipsFile() {
  std::string clips = "<library_animation_clips>\n";
  for (const Clip& clip : kClips) {
    std::ostringstream text;
    text << "<animation_clip name=\"" << clip.name << "\" start=\""
         << clip.start << "\" end=\"" << clip.end << "\">";
    for (const auto& [used, id] :
         {std::make_pair(clip.move, "move"), std::make_pair(clip.spin, "spin"),
          std::make_pair(clip.wave, "wave"),
          std::make_pair(clip.slide, "slide")}) {
      if (used) text << "<instance_animation url=\"#" << id << "\"/>";
    }
    text << "</animation_clip>\n";
    clips += text.str();
  }
  clips += "</library_animation_clips>";
  return ColladaText(
      Animation("move", "hips_id/loc", kMoveTimes, kMove, 3) +
          Animation("spin", "hips_id/rotZ.ANGLE", kSpinTimes, kSpin, 1) +
          Animation("wave", "arm_id/rotX.ANGLE", kWaveTimes, kWave, 1) +
          Animation("slide", "twin2/loc", kSlideTimes, kSlide, 3),
      clips);
}

// Linear between keys of `width` values, the end keys beyond them.
std::vector<double> Lerp(const std::vector<double>& times,
                         const std::vector<double>& values, int width,
                         double t) {
  size_t k = 0;
  while (k + 1 < times.size() && times[k + 1] <= t) ++k;
  std::vector<double> out(values.begin() + k * width,
                          values.begin() + (k + 1) * width);
  if (t <= times[0] || k + 1 >= times.size()) return out;
  const double blend = (t - times[k]) / (times[k + 1] - times[k]);
  for (int i = 0; i < width; ++i) {
    out[i] += (values[(k + 1) * width + i] - out[i]) * blend;
  }
  return out;
}

// The model-space transforms of Hips, arm_id and Twin (twin2) at time t of
// the keys' time line, each animation applied only when the clip has it.
struct Poses {
  Transform hips, arm, twin;
};
Poses PosesAt(const Clip& clip, double t) {
  const std::vector<double> move =
      clip.move ? Lerp(kMoveTimes, kMove, 3, t) : std::vector<double>{0, 0, 0};
  const double spin = clip.spin ? Lerp(kSpinTimes, kSpin, 1, t)[0] : 0;
  const double wave = clip.wave ? Lerp(kWaveTimes, kWave, 1, t)[0] : 0;
  const std::vector<double> slide = clip.slide ? Lerp(kSlideTimes, kSlide, 3, t)
                                               : std::vector<double>{0, 5, 0};
  Poses poses;
  poses.hips = Translation(move[0], move[1], move[2]) * Rotation(0, 0, 1, spin);
  poses.arm = poses.hips * Translation(0, 2, 0) * Rotation(1, 0, 0, wave);
  poses.twin =
      Translation(slide[0], slide[1], slide[2]) * Rotation(0, 1, 0, 30);
  return poses;
}

TEST(ColladaClips, EveryFrameOfEveryClipFollowsTheFile) {
  TempDir dir;
  const std::string input = dir.Write("clips.dae", ClipsFile());
  for (const Clip& clip : kClips) {
    SCOPED_TRACE(clip.name);
    const run_kin::KinRun run =
        RunKin({"export", input, "--animation", clip.name, "-o",
                dir / (std::string(clip.name) + ".kin")},
               dir.path());
    ASSERT_EQ(0, run.exitCode) << run.err;
    kin_parse::KinFile file;
    std::string error;
    ASSERT_TRUE(kin_parse::ParseFile(dir / (std::string(clip.name) + ".kin"),
                                     &file, &error))
        << error;
    EXPECT_EQ(clip.name, file.name);
    // The driven nodes of every clip and a root standing for the visual
    // scene, which is no node of the file; arm_id is named by its id, and
    // the Twin that moves is twin2.
    ASSERT_EQ(4u, file.bones.size());
    const std::vector<std::pair<std::string, int>> bones = {
        {"root", -1}, {"Hips", 0}, {"arm_id", 1}, {"Twin", 0}};
    for (size_t i = 0; i < bones.size(); ++i) {
      EXPECT_EQ(bones[i].first, file.bones[i].name);
      EXPECT_EQ(bones[i].second, file.bones[i].parent);
    }
    // Frames 0 to floor(length x 30 + 0.001), at the default 30 per second:
    // none past the clip's end.
    const int frames =
        static_cast<int>(std::floor((clip.end - clip.start) * 30 + 0.001)) + 1;
    ASSERT_EQ(static_cast<size_t>(frames), file.frames.size());
    for (int n = 0; n < frames; ++n) {
      const Poses poses = PosesAt(clip, clip.start + n / 30.0);
      const Transform root;
      const auto& records = file.frames[n].records;
      const std::string where = "frame " + std::to_string(n);
      pose_math::ExpectRecord(records[0], root, 1e-6, where + " root");
      pose_math::ExpectRecord(records[1], pose_math::Record(poses.hips, &root),
                              1e-6, where + " Hips");
      pose_math::ExpectRecord(records[2],
                              pose_math::Record(poses.arm, &poses.hips), 1e-6,
                              where + " arm_id");
      pose_math::ExpectRecord(records[3], pose_math::Record(poses.twin, &root),
                              1e-6, where + " Twin");
    }
  }
}

TEST(ColladaClips, WithoutClipsOneClipRunsFromZeroToTheLastKey) {
  TempDir dir;
  const std::string input = dir.Write(
      "whole.dae",
      ColladaText(
          Animation("spin", "hips_id/rotZ.ANGLE", kSpinTimes, kSpin, 1) +
              Animation("wave", "arm_id/rotX.ANGLE", kWaveTimes, kWave, 1),
          ""));
  const Result<SourceScene> scene = ColladaImporter().Import(input);
  ASSERT_TRUE(scene.ok()) << scene.error().message;
  ASSERT_EQ(1u, scene.value().animations.size());
  const SourceAnimation& clip = scene.value().animations[0];
  EXPECT_EQ(0, clip.startSeconds);
  EXPECT_FALSE(clip.endSeconds.has_value());
  EXPECT_EQ(2u, clip.channels.size());

  const run_kin::KinRun run =
      RunKin({"export", input, "-o", dir / "whole.kin"}, dir.path());
  ASSERT_EQ(0, run.exitCode) << run.err;
  kin_parse::KinFile file;
  std::string error;
  ASSERT_TRUE(kin_parse::ParseFile(dir / "whole.kin", &file, &error)) << error;
  ASSERT_EQ(61u, file.frames.size());  // 0 to 2 s, the last key
  const Clip both = {"", 0, 2, false, true, true, false};
  for (int n = 0; n < 61; ++n) {
    const Poses poses = PosesAt(both, n / 30.0);
    const std::string where = "frame " + std::to_string(n);
    // Only Hips and arm_id are driven: Hips is the root bone.
    ASSERT_EQ(2u, file.bones.size());
    pose_math::ExpectRecord(file.frames[n].records[0],
                            pose_math::Record(poses.hips, nullptr), 1e-6,
                            where + " Hips");
    pose_math::ExpectRecord(file.frames[n].records[1],
                            pose_math::Record(poses.arm, &poses.hips), 1e-6,
                            where + " arm_id");
  }
}

// A chain of `joints` joints, the first and the last keyed, before the
// file's other nodes.
std::string Chain(int joints) {
  std::string nodes, ends;
  for (int i = 0; i < joints; ++i) {
    nodes += "<node id=\"j" + std::to_string(i) + "\" name=\"J" +
             std::to_string(i) + "\"><translate sid=\"loc\">0 1 0</translate>";
    ends += "</node>";
  }
  const std::string last = "j" + std::to_string(joints - 1) + "/loc";
  std::string text =
      ColladaText(Animation("move", last, kMoveTimes, kMove, 3) +
                      Animation("slide", "j0/loc", kSlideTimes, kSlide, 3),
                  "");
  const size_t scene = text.find("<node id=\"hips_id\"");
  text.insert(scene, nodes + ends);
  return text;
}

TEST(ColladaFiles, ChainsAsDeepAsTheXmlReaderGoesExport) {
  // 90 nested joints: every one a bone, the last following its keys.
  const int joints = 90;
  TempDir dir;
  const std::string input = dir.Write("deep.dae", Chain(joints));
  const run_kin::KinRun run =
      RunKin({"export", input, "-o", dir / "deep.kin"}, dir.path());
  ASSERT_EQ(0, run.exitCode) << run.err;
  kin_parse::KinFile file;
  std::string error;
  ASSERT_TRUE(kin_parse::ParseFile(dir / "deep.kin", &file, &error)) << error;
  ASSERT_EQ(61u, file.frames.size());  // the keys run from 0 to 2 s
  ASSERT_EQ(static_cast<size_t>(joints), file.bones.size());
  EXPECT_EQ("J0", file.bones[0].name);
  // The last joint moves along its keys: (0, 1, 0) at rest plus (0, 0, 0),
  // (10, 0, 0) at 1 s, (10, 10, 0) at 2 s.
  for (int n : {0, 15, 30, 45, 60}) {
    const std::vector<double> at = Lerp(kMoveTimes, kMove, 3, n / 30.0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(at[i], file.frames[n].records[joints - 1][i], 1e-5)
          << "frame " << n << " axis " << i;
    }
  }
}

TEST(ColladaFiles, NodesNestedDeeperThanTheXmlReaderGoesAreRefused) {
  // 120 nested joints nest deeper than tinyxml2 reads: refused, saying so.
  TempDir dir;
  const std::string input = dir.Write("deep.dae", Chain(120));
  const run_kin::KinRun run =
      RunKin({"export", input, "-o", dir / "deep.kin"}, dir.path());
  EXPECT_EQ(3, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos,
            run.err.find("deep.dae: cannot import: the XML nests deeper than "
                         "the 100 levels kin reads"))
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "deep.kin"));
}

// The value at `t` of the Bezier segment from (t0, v0) through (t1, v1) and
// (t2, v2) to (t3, v3): the parameter whose time is `t`, found by bisection
// (the time polynomial increases along these segments), then the value.
double BezierAt(const double (&times)[4], const double (&values)[4], double t) {
  const auto cubic = [](const double(&p)[4], double s) {
    const double r = 1 - s;
    return r * r * r * p[0] + 3 * r * r * s * p[1] + 3 * r * s * s * p[2] +
           s * s * s * p[3];
  };
  double low = 0, high = 1;
  for (int i = 0; i < 200; ++i) {
    const double middle = (low + high) / 2;
    (cubic(times, middle) < t ? low : high) = middle;
  }
  return cubic(values, (low + high) / 2);
}

TEST(ColladaCurves, BezierAndHermiteSegmentsAreDrawnWithTheirTangents) {
  // Hips' x: a BEZIER segment over 0 to 1 s with handles off the thirds
  // (so time does not run evenly), then a HERMITE segment over 1 to 2 s.
  const std::string animation =
      "<animation id=\"curve\">\n" + Source("curve-in", {0, 1, 2}, 1) +
      Source("curve-out", {0, 25, 5}, 1) +
      Source("curve-intan", {0, 0, 0.8, 30, 1.5, -12}, 2) +
      Source("curve-outtan", {0.1, 20, 1.4, 3, 0, 0}, 2) +
      "<source id=\"curve-ip\"><Name_array id=\"curve-ip-array\" "
      "count=\"3\">BEZIER HERMITE LINEAR</Name_array><technique_common>"
      "<accessor source=\"#curve-ip-array\" count=\"3\"/></technique_common>"
      "</source>\n<sampler id=\"curve-sampler\">"
      "<input semantic=\"INPUT\" source=\"#curve-in\"/>"
      "<input semantic=\"OUTPUT\" source=\"#curve-out\"/>"
      "<input semantic=\"IN_TANGENT\" source=\"#curve-intan\"/>"
      "<input semantic=\"OUT_TANGENT\" source=\"#curve-outtan\"/>"
      "<input semantic=\"INTERPOLATION\" source=\"#curve-ip\"/></sampler>\n"
      "<channel source=\"#curve-sampler\" target=\"hips_id/loc.X\"/>\n"
      "</animation>\n";
  TempDir dir;
  const std::string input = dir.Write("curve.dae", ColladaText(animation, ""));
  const run_kin::KinRun run = RunKin(
      {"export", input, "--fps", "60", "-o", dir / "curve.kin"}, dir.path());
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(std::string::npos, run.err.find("warning")) << run.err;
  kin_parse::KinFile file;
  std::string error;
  ASSERT_TRUE(kin_parse::ParseFile(dir / "curve.kin", &file, &error)) << error;
  ASSERT_EQ(121u, file.frames.size());
  // BEZIER: the key, its OUT_TANGENT, the next key's IN_TANGENT and the
  // next key, all absolute. HERMITE: the key plus a third of its
  // OUT_TANGENT, the next key less a third of its IN_TANGENT.
  const double bezierTimes[4] = {0, 0.1, 0.8, 1};
  const double bezierValues[4] = {0, 20, 30, 25};
  const double hermiteTimes[4] = {1, 1 + 1.4 / 3, 2 - 1.5 / 3, 2};
  const double hermiteValues[4] = {25, 25 + 3.0 / 3, 5 + 12.0 / 3, 5};
  for (int n = 0; n <= 120; ++n) {
    const double t = n / 60.0;
    const double x = t <= 1 ? BezierAt(bezierTimes, bezierValues, t)
                            : BezierAt(hermiteTimes, hermiteValues, t);
    EXPECT_NEAR(x, file.frames[n].records[0][0], 1e-4) << "frame " << n;
  }
}

TEST(ColladaNodes, NamedByNameElseIdAndTheImporterRootIsNoNode) {
  TempDir dir;
  const std::string input = dir.Write("clips.dae", ClipsFile());
  const Result<SourceScene> imported = ColladaImporter().Import(input);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceScene& scene = imported.value();
  EXPECT_TRUE(scene.rootFromImporter);
  std::vector<std::string> names;
  for (const SourceNode& node : scene.nodes) names.push_back(node.name);
  ASSERT_EQ(6u, names.size());    // the visual scene and five nodes
  EXPECT_EQ("Hips", names[1]);    // name over id
  EXPECT_EQ("arm_id", names[2]);  // only an id
  EXPECT_TRUE(scene.nodes[3].generatedName) << names[3];  // neither
  EXPECT_FALSE(scene.nodes[2].generatedName);
  EXPECT_EQ("Twin", names[4]);
  EXPECT_EQ("Twin", names[5]);
  // Each clip drives the nodes of its own animations only.
  ASSERT_EQ(4u, scene.animations.size());
  for (size_t c = 0; c < 4; ++c) {
    const SourceAnimation& clip = scene.animations[c];
    EXPECT_EQ(kClips[c].name, clip.name);
    EXPECT_EQ(kClips[c].start, clip.startSeconds);
    ASSERT_TRUE(clip.endSeconds.has_value());
    EXPECT_EQ(kClips[c].end, *clip.endSeconds);
    std::vector<std::string> driven;
    for (const SourceChannel& channel : clip.channels) {
      driven.push_back(scene.nodes[channel.node].name + "/" +
                       std::to_string(channel.node));
    }
    std::sort(driven.begin(), driven.end());
    const std::vector<std::string> expected =
        kClips[c].slide ? std::vector<std::string>{"Twin/5", "arm_id/2"}
                        : std::vector<std::string>{"Hips/1"};
    EXPECT_EQ(expected, driven) << kClips[c].name;
  }
}

TEST(ColladaSkins, JointsThatWeightNothingAreSkinJoints) {
  // J0 is a joint of the skin that weights no vertex, above J1, which
  // weights them all: Assimp lists J1 alone.
  TempDir dir;
  const std::string input = dir.Write("skin.dae", R"(<?xml version="1.0"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit meter="1"/><up_axis>Y_UP</up_axis></asset>
<library_geometries><geometry id="tri"><mesh>
<source id="tri-pos"><float_array id="tri-pos-array" count="9">0 0 0 1 0 0 0 1 0</float_array>
<technique_common><accessor source="#tri-pos-array" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="tri-vtx"><input semantic="POSITION" source="#tri-pos"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#tri-vtx" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry></library_geometries>
<library_controllers><controller id="skin"><skin source="#tri">
<bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>
<source id="skin-joints"><Name_array id="skin-joints-array" count="2">J0 J1</Name_array>
<technique_common><accessor source="#skin-joints-array" count="2" stride="1"><param name="JOINT" type="name"/></accessor></technique_common></source>
<source id="skin-binds"><float_array id="skin-binds-array" count="32">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 1 0 0 0 0 1 0 -1 0 0 1 0 0 0 0 1</float_array>
<technique_common><accessor source="#skin-binds-array" count="2" stride="16"><param name="TRANSFORM" type="float4x4"/></accessor></technique_common></source>
<source id="skin-weights"><float_array id="skin-weights-array" count="1">1</float_array>
<technique_common><accessor source="#skin-weights-array" count="1" stride="1"><param name="WEIGHT" type="float"/></accessor></technique_common></source>
<joints><input semantic="JOINT" source="#skin-joints"/><input semantic="INV_BIND_MATRIX" source="#skin-binds"/></joints>
<vertex_weights count="3"><input semantic="JOINT" source="#skin-joints" offset="0"/><input semantic="WEIGHT" source="#skin-weights" offset="1"/>
<vcount>1 1 1</vcount><v>1 0 1 0 1 0</v></vertex_weights>
</skin></controller></library_controllers>
<library_visual_scenes><visual_scene id="scene">
<node id="Armature" name="Armature">
  <node id="J0" sid="J0" name="J0" type="JOINT"><translate>0 1 0</translate>
    <node id="J1" sid="J1" name="J1" type="JOINT"><translate>0 1 0</translate></node>
  </node>
</node>
<node id="Mesh" name="Mesh"><instance_controller url="#skin"><skeleton>#J0</skeleton></instance_controller></node>
</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)");
  const Result<SourceScene> imported = ColladaImporter().Import(input);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  std::vector<std::string> joints;
  for (int node : imported.value().skinJoints) {
    joints.push_back(imported.value().nodes[node].name);
  }
  std::sort(joints.begin(), joints.end());
  EXPECT_EQ((std::vector<std::string>{"J0", "J1"}), joints);
}

TEST(ColladaFiles, MalformedAnimationDataIsRefused) {
  const std::string good = ClipsFile();
  struct Broken {
    const char* what;
    std::function<std::string(std::string)> edit;
    const char* message;
  };
  const auto replace = [](std::string text, const std::string& from,
                          const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const Broken cases[] = {
      {"an accessor past its array",
       [&](std::string t) {
         return replace(t, "count=\"3\" stride=\"3\"",
                        "count=\"4\" stride=\"3\"");
       },
       "outside the 9 values of its array"},
      {"fewer values than key times",
       [&](std::string t) {
         t = replace(t, ">0 270 300 <", ">0 270 <");
         return replace(t, "#spin-out-array\" count=\"3\"",
                        "#spin-out-array\" count=\"2\"");
       },
       "key times but"},
      {"a sampler that is not there",
       [&](std::string t) {
         return replace(t, "source=\"#wave-sampler\"", "source=\"#nowhere\"");
       },
       "its sampler '#nowhere' is not in the file"},
      {"a word that is not a number",
       [&](std::string t) { return replace(t, ">0 270 ", ">0 2x70 "); },
       "'2x70', which is not a finite number"},
  };
  for (const Broken& broken : cases) {
    SCOPED_TRACE(broken.what);
    TempDir dir;
    const std::string input = dir.Write("broken.dae", broken.edit(good));
    const run_kin::KinRun run =
        RunKin({"export", input, "-o", dir / "out.kin"}, dir.path());
    EXPECT_EQ(3, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(broken.message)) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.kin"));
  }
}

}  // namespace
}  // namespace kin::host
