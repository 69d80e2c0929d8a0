// FBX 5.x files (versions 5000 and 5800; binary ones say 3000 in their
// header): flat Model records whose Children lists make the hierarchy,
// whose Transform channel defaults are the rest transforms and whose Link
// records name the skin's joints, and takes whose keys follow their KeyVer;
// binary and ASCII; and the files that cannot be read, refused naming the
// model and where.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fbx_test_file.h"
#include "fbx_test_scene.h"
#include "fbx_test_scenes.h"

namespace kin::host::fbx_test {
namespace {

using fbx_test_file::Flat5;
using fbx_test_file::Record;

struct Form {
  const char* name;
  Flat5 flat;
  bool binary;
};

const Form kForms[] = {
    {"binary5000", {5000, 4002, false}, true},
    {"binary5800", {5800, 4005, true}, true},
    {"ascii5000", {5000, 4002, false}, false},
};

void PrintTo(const Form& form, std::ostream* out) { *out << form.name; }

std::string Write(const std::vector<Record>& records, const Form& form) {
  return form.binary ? fbx_test_file::Binary5(records)
                     : fbx_test_file::Ascii5(records, form.flat.version);
}

std::string Write(const fbx_test_file::SceneSpec& scene, const Form& form) {
  return Write(fbx_test_file::Records5(scene, form.flat), form);
}

// The weight a 5.x file stores for `weight`: whole steps of 1/9999.
double Stored(double weight) { return std::round(weight * 9999) / 9999; }

class FbxFlat : public ::testing::TestWithParam<Form> {};

TEST_P(FbxFlat, ModelsTreeKindsRestTransformsAndSkin) {
  const SourceScene scene =
      MustImport(Write(fbx_test_scenes::Flat(), GetParam()));
  // Top-level models in file order, children in their Children lists'.
  const std::vector<std::string> names = {"RootNode", "Body",     "Hips",
                                          "Thigh",    "ThighEnd", "Eye"};
  const std::vector<int> parents = {-1, 0, 0, 2, 3, 2};
  ASSERT_EQ(names.size(), scene.nodes.size());
  for (size_t n = 0; n < names.size(); ++n) {
    EXPECT_EQ(names[n], scene.nodes[n].name);
    EXPECT_EQ(parents[n], scene.nodes[n].parent) << names[n];
  }
  EXPECT_EQ(NodeKind::kMesh, scene.nodes[1].kind);
  EXPECT_EQ(NodeKind::kPlain, scene.nodes[2].kind);
  EXPECT_EQ(NodeKind::kPlain, scene.nodes[4].kind);
  EXPECT_EQ(NodeKind::kCamera, scene.nodes[5].kind);
  EXPECT_EQ((std::vector<int>{2, 3}), scene.skinJoints);

  // Hips: at (0, 1, 0), turned 90 degrees about Y.
  const SourceNode& hips = scene.nodes[2];
  EXPECT_DOUBLE_EQ(1, hips.position.y);
  EXPECT_NEAR(std::sqrt(0.5), hips.rotation.w, 1e-12);
  EXPECT_NEAR(std::sqrt(0.5), hips.rotation.y, 1e-12);
  // Thigh: at (0.25, -0.5, 0), 10 degrees about X, scaled 1.5 along Y.
  const SourceNode& thigh = scene.nodes[3];
  EXPECT_NEAR(0.25, thigh.position.x, 1e-12);
  EXPECT_NEAR(-0.5, thigh.position.y, 1e-12);
  EXPECT_NEAR(std::cos(5 * M_PI / 180), thigh.rotation.w, 1e-12);
  EXPECT_NEAR(std::sin(5 * M_PI / 180), thigh.rotation.x, 1e-12);
  EXPECT_NEAR(1.5, thigh.scale.y, 1e-12);
  EXPECT_NEAR(-0.5, scene.nodes[4].position.y, 1e-12);

  // FrameRate 24; the TimeMode 3 beside it (60 in later versions) is not
  // read. 5.x files state no axes and no unit.
  EXPECT_EQ(24, scene.frameRate.value_or(0));
  EXPECT_FALSE(scene.axes.has_value());
  EXPECT_FALSE(scene.unitMetres.has_value());
  EXPECT_TRUE(scene.warnings.empty()) << scene.warnings.front();
}

TEST_P(FbxFlat, TakesReadTheirKeysByTheirKeyVersion) {
  const SourceScene scene =
      MustImport(Write(fbx_test_scenes::Flat(), GetParam()));
  ASSERT_EQ(2u, scene.animations.size());
  const SourceAnimation& walk = scene.animations[0];
  EXPECT_EQ("Walk", walk.name);
  EXPECT_EQ(0, walk.startSeconds);
  EXPECT_DOUBLE_EQ(1, walk.endSeconds.value_or(0));
  EXPECT_EQ(24, walk.ticksPerSecond);
  ASSERT_EQ(1u, walk.layers.size());

  // Thigh's R/X: U s with a right weight (r), U s with the next key's left
  // weight (l), L.
  const PropertyCurves* r = CurvesOf(scene, walk, 3, "Lcl Rotation");
  ASSERT_NE(nullptr, r);
  ASSERT_NE(nullptr, r->curves[0]);
  EXPECT_EQ(nullptr, r->curves[1]);
  EXPECT_EQ(0, r->value.y);
  const std::vector<CurveKey>& x = r->curves[0]->keys;
  ASSERT_EQ(3u, x.size());
  EXPECT_EQ(CurveInterpolation::kBezier, x[0].interpolation);
  EXPECT_EQ(CurveInterpolation::kBezier, x[1].interpolation);
  EXPECT_EQ(CurveInterpolation::kLinear, x[2].interpolation);
  EXPECT_DOUBLE_EQ(0.5, x[1].time);
  EXPECT_DOUBLE_EQ(Stored(0.25) * 0.5, x[0].rightTime);
  EXPECT_DOUBLE_EQ(-20, x[0].rightValue);
  EXPECT_DOUBLE_EQ(0.5 + 0.5 / 3, x[1].rightTime);
  EXPECT_DOUBLE_EQ(40 + 30 * 0.5 / 3, x[1].rightValue);
  EXPECT_DOUBLE_EQ(1 - Stored(0.5) * 0.5, x[2].leftTime);
  EXPECT_DOUBLE_EQ(-20 + 10 * Stored(0.5) * 0.5, x[2].leftValue);

  // Hips' T/Y: constant keys (4002 writes no s or n), then linear.
  const PropertyCurves* t = CurvesOf(scene, walk, 2, "Lcl Translation");
  ASSERT_NE(nullptr, t);
  const std::vector<CurveKey>& y = t->curves[1]->keys;
  ASSERT_EQ(3u, y.size());
  EXPECT_EQ(CurveInterpolation::kConstant, y[0].interpolation);
  EXPECT_EQ(CurveInterpolation::kConstant, y[1].interpolation);
  EXPECT_EQ(1.25, y[1].value);
}

TEST_P(FbxFlat, ATakeOfNoLengthIsListedAsInASixFile) {
  // A take whose LocalTime is 0, 0 and that keys nothing: listed, with no
  // length and no channels, as the same take of a 6.1 file.
  const fbx_test_file::SceneSpec described = fbx_test_scenes::Flat();
  const SourceScene five = MustImport(Write(described, GetParam()));
  const SourceScene six = MustImport(fbx_test_file::Ascii6(described));
  ASSERT_EQ(2u, five.animations.size());
  ASSERT_EQ(2u, six.animations.size());
  const SourceAnimation& empty = five.animations[1];
  EXPECT_EQ("(internal)", empty.name);
  EXPECT_EQ(0, empty.startSeconds);
  EXPECT_EQ(0, empty.endSeconds.value_or(-1));
  EXPECT_TRUE(empty.channels.empty());
  EXPECT_EQ(six.animations[1].name, empty.name);
  EXPECT_EQ(six.animations[1].startSeconds, empty.startSeconds);
  EXPECT_EQ(six.animations[1].endSeconds, empty.endSeconds);
  EXPECT_EQ(six.animations[1].channels.size(), empty.channels.size());
}

INSTANTIATE_TEST_SUITE_P(Forms, FbxFlat, ::testing::ValuesIn(kForms),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

// The text of `record`'s first value.
std::string& FirstText(Record& record) {
  return std::get<kin::test::fbx_records::Text>(record.values.at(0)).v;
}

// The top-level Model record named `name`.
Record& ModelRecord(std::vector<Record>& records, const std::string& name) {
  for (Record& record : records) {
    if (record.name == "Model" && FirstText(record) == name) {
      return record;
    }
  }
  throw std::runtime_error("no model " + name);
}

// The child of `record` named `name` (with `Channel` records, the one whose
// first value is `value`).
Record& Child(Record& record, const std::string& name,
              const std::string& value = "") {
  for (Record& child : record.children) {
    if (child.name == name && (value.empty() || FirstText(child) == value)) {
      return child;
    }
  }
  throw std::runtime_error("no " + name + " " + value);
}

struct Refusal {
  const char* name;
  std::function<void(std::vector<Record>&)> damage;
  std::vector<std::string> says;  // parts of the message
};

TEST(FbxFlatErrors, RefusedNamingTheModelAndWhere) {
  const std::vector<Refusal> cases = {
      {"ChildrenNameNoModel",
       [](auto& r) { Child(ModelRecord(r, "Hips"), "Children").S("Nobody"); },
       {"model 'Hips' (at byte offset ", "): its Children list at byte offset ",
        " names 'Nobody', which is no model of the file"}},
      {"AModelIsItsOwnAncestor",
       [](auto& r) { ModelRecord(r, "ThighEnd").Add("Children").S("Hips"); },
       {"model 'Hips' is its own ancestor"}},
      {"AModelListsItself",
       [](auto& r) { Child(ModelRecord(r, "Thigh"), "Children").S("Thigh"); },
       {"model 'Thigh' (at byte offset ", " names the model itself"}},
      {"AModelInTwoChildrenLists",
       [](auto& r) { Child(ModelRecord(r, "Thigh"), "Children").S("Eye"); },
       {"model 'Eye' is a child of both model 'Hips' and model 'Thigh'"}},
      {"ALinkNamesNoModel",
       [](auto& r) {
         FirstText(Child(ModelRecord(r, "Body"), "Link")) = "Arm";
       },
       {"model 'Body' (at byte offset ", "): its Link at byte offset ",
        " names 'Arm', which is no model of the file"}},
      {"TwoModelsOfOneName",
       [](auto& r) { FirstText(ModelRecord(r, "Eye")) = "Thigh"; },
       {"model 'Thigh' at byte offset ",
        " has the name of a model before it: every model needs a name of its "
        "own"}},
      {"AModelWithoutAName",
       [](auto& r) { ModelRecord(r, "Eye").values.clear(); },
       {"the Model record at byte offset ",
        " has no name (a string as its first value)"}},
      {"ADefaultThatIsNoNumber",
       [](auto& r) {
         Record& d = Child(
             Child(Child(Child(ModelRecord(r, "Thigh"), "Channel", "Transform"),
                         "Channel", "S"),
                   "Channel", "Y"),
             "Default");
         d.values.clear();
         d.S("1.5");
       },
       {"model 'Thigh': the Default of its S/Y channel (at byte offset ",
        ") is not a finite number"}},
      {"AVersionNeitherFiveThousandNorFiveThousandEightHundred",
       [](auto& r) {
         Child(r.front(), "FBXVersion").values[0] =
             kin::test::fbx_records::Int{5500};
       },
       // FBXVersion after FBXHeaderVersion (13 + 16 + 5 bytes), at
       // 27 + 13 + 18 + 34.
       {"byte offset 92: the header's version word is 3000, as in FBX 5.x "
        "binary files, but its FBXHeaderExtension/FBXVersion says 5500: kin "
        "reads FBX 5.x files of versions 5000 and 5800"}},
      {"ACubicKeyWithoutItsWeightPart",
       [](auto& r) {
         for (Record& take : Child(r[r.size() - 2], "Take").children) {
           if (take.name != "Model" || FirstText(take) != "Thigh") continue;
           Record& key = Child(
               Child(Child(Child(take, "Channel", "Transform"), "Channel", "R"),
                     "Channel", "X"),
               "Key");
           // 0, -20, U, s, 0, 0, r, 0.25, ...: drop "r, 0.25".
           key.values.erase(key.values.begin() + 6, key.values.begin() + 8);
         }
       },
       {"take 'Walk', model 'Thigh', channel R/X at byte offset ",
        ", key 0 (item 0 of its Key list): expected a time, a value and an "
        "interpolation (C, L or U) with what it needs"}},
  };
  for (const Refusal& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    std::vector<Record> records =
        fbx_test_file::Records5(fbx_test_scenes::Flat(), Flat5{});
    refusal.damage(records);
    const Result<SourceScene> scene =
        fbx::ReadFbxBytes(fbx_test_file::Binary5(records));
    ASSERT_FALSE(scene.ok());
    EXPECT_EQ(ErrorKind::kInvalidInput, scene.error().kind);
    for (const std::string& part : refusal.says) {
      EXPECT_NE(std::string::npos, scene.error().message.find(part))
          << scene.error().message << "\n  lacks: " << part;
    }
  }
}

}  // namespace
}  // namespace kin::host::fbx_test
