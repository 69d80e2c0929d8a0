// Files whose scene cannot be read are refused as invalid input, with a
// message naming the object (its name and id) and what is wrong; in every
// encoding.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "fbx_test_scene.h"

namespace kin::host::fbx_test {
namespace {

// A model (id 1, "Joint") with a curve (id 911) on its translation's X.
File7 Base(std::vector<Key> keys) {
  File7 file;
  file.objects = {Model(1, "Joint"),
                  Object("AnimationStack", 900, "AnimStack", "Take", ""),
                  Object("AnimationLayer", 901, "AnimLayer", "Base", ""),
                  CurveNode(910, "T", 0, 0, 0), Curve(911, keys)};
  file.connections = {OO(1, 0), OO(901, 900), OO(910, 901),
                      OP(910, 1, "Lcl Translation"), OP(911, 910, "d|X")};
  return file;
}

std::vector<Key> TwoKeys() {
  Key a, b;
  a.ticks = 0;
  b.ticks = kSecond;
  b.value = 1;
  return {a, b};
}

// Replaces the curve (id 911) with one of the given arrays.
void SetCurve(File7* file, std::vector<Record> arrays) {
  for (Record& object : file->objects) {
    if (object.name == "AnimationCurve") {
      object = N("AnimationCurve",
                 {Long{911}, ObjectName{"AnimCurve", ""}, Text{""}},
                 std::move(arrays));
    }
  }
}

AttrData Attributes(size_t runs) {
  AttrData data;
  for (size_t i = 0; i < runs; ++i) {
    data.v.push_back({false, 0, 0});
    data.v.push_back({false, 0, 0});
    data.v.push_back({true, 0, 0x0d050d05});
    data.v.push_back({false, 0, 0});
  }
  return data;
}

struct Refusal {
  std::string name;
  std::function<void(File7*)> damage;
  std::vector<std::string> said;  // all in the message
};

const std::vector<Refusal>& Refusals() {
  static const std::vector<Refusal> refusals = {
      {"ModelCycle",
       [](File7* file) {
         file->objects.push_back(Model(2, "A"));
         file->objects.push_back(Model(3, "B"));
         file->connections.push_back(OO(2, 3));
         file->connections.push_back(OO(3, 2));
       },
       {"own ancestor", "cycle", "(id "}},
      {"ModelItsOwnParent",
       [](File7* file) { file->connections.push_back(OO(1, 1)); },
       {"model 'Joint' (id 1)", "itself"}},
      {"TwoParents",
       [](File7* file) {
         file->objects.push_back(Model(2, "A"));
         file->objects.push_back(Model(3, "B"));
         file->connections.push_back(OO(1, 2));
         file->connections.push_back(OO(1, 3));
       },
       {"model 'Joint' (id 1)", "child of both", "'A' (id 2)", "'B' (id 3)"}},
      {"MissingParent",
       [](File7* file) { file->connections.push_back(OO(1, 4242)); },
       {"model 'Joint' (id 1)", "does not have", "4242"}},
      {"MissingCurve",
       [](File7* file) { file->connections.push_back(OP(777, 910, "d|Y")); },
       {"curve node 'T' (id 910)", "does not have", "777"}},
      {"MissingLayer",
       [](File7* file) { file->connections.push_back(OO(910, 555)); },
       {"curve node 'T' (id 910)", "555"}},
      {"SharedId",
       [](File7* file) { file->objects.push_back(Model(1, "Twin")); },
       {"'Twin'", "id 1", "'Joint'"}},
      {"ArraysOfDifferentLengths",
       [](File7* file) {
         SetCurve(file, {N("KeyTime", {Longs{{0, kSecond, 2 * kSecond}}}),
                         N("KeyValueFloat", {Reals{{0, 1}}}),
                         N("KeyAttrFlags", {Longs{{kLinear}}}),
                         N("KeyAttrDataFloat", {Attributes(1)}),
                         N("KeyAttrRefCount", {Longs{{3}}})});
       },
       {"curve '' (id 911)", "3 key times", "2 key values"}},
      {"RefCountsShort",
       [](File7* file) {
         SetCurve(file, {N("KeyTime", {Longs{{0, kSecond, 2 * kSecond}}}),
                         N("KeyValueFloat", {Reals{{0, 1, 2}}}),
                         N("KeyAttrFlags", {Longs{{kLinear}}}),
                         N("KeyAttrDataFloat", {Attributes(1)}),
                         N("KeyAttrRefCount", {Longs{{2}}})});
       },
       {"curve '' (id 911)", "covers 2 keys of its 3"}},
      {"RefCountsLong",
       [](File7* file) {
         SetCurve(file, {N("KeyTime", {Longs{{0, kSecond}}}),
                         N("KeyValueFloat", {Reals{{0, 1}}}),
                         N("KeyAttrFlags", {Longs{{kLinear, kLinear}}}),
                         N("KeyAttrDataFloat", {Attributes(2)}),
                         N("KeyAttrRefCount", {Longs{{1, 5}}})});
       },
       {"curve '' (id 911)", "KeyAttrRefCount entry 1", "runs past"}},
      {"AttributesDisagree",
       [](File7* file) {
         SetCurve(file, {N("KeyTime", {Longs{{0, kSecond}}}),
                         N("KeyValueFloat", {Reals{{0, 1}}}),
                         N("KeyAttrFlags", {Longs{{kLinear, kLinear}}}),
                         N("KeyAttrDataFloat", {Attributes(1)}),
                         N("KeyAttrRefCount", {Longs{{1, 1}}})});
       },
       {"curve '' (id 911)", "2 KeyAttrFlags, 4 KeyAttrDataFloat"}},
      {"TimesNotIncreasing",
       [](File7* file) {
         std::vector<Key> keys = TwoKeys();
         Key third;
         third.ticks = kSecond;  // the same as the key before
         keys.push_back(third);
         *file = Base(keys);
       },
       {"curve '' (id 911)", "key 2", "must increase"}},
      {"ValueNotFinite",
       [](File7* file) {
         std::vector<Key> keys = TwoKeys();
         keys[1].value = std::numeric_limits<float>::infinity();
         *file = Base(keys);
       },
       {"curve '' (id 911)", "key 1", "finite"}},
      {"TransformNotFinite",
       [](File7* file) {
         file->objects[0] =
             Model(1, "Joint",
                   {PVector("RotationPivot", 0,
                            std::numeric_limits<double>::quiet_NaN(), 0)});
       },
       {"model 'Joint' (id 1)", "RotationPivot", "finite"}},
      {"TimesWithoutValues",
       [](File7* file) {
         SetCurve(file, {N("KeyTime", {Longs{{0, kSecond}}})});
       },
       {"curve '' (id 911)", "no KeyValueFloat"}},
  };
  return refusals;
}

class FbxSceneRefusals
    : public ::testing::TestWithParam<std::tuple<size_t, Encoding>> {};

TEST_P(FbxSceneRefusals, AreInvalidInputNamingTheObject) {
  const Refusal& refusal = Refusals()[std::get<0>(GetParam())];
  File7 file = Base(TwoKeys());
  refusal.damage(&file);
  const Result<SourceScene> scene =
      fbx::ReadFbxBytes(Write(file, std::get<1>(GetParam())));
  ASSERT_FALSE(scene.ok());
  EXPECT_EQ(ErrorKind::kInvalidInput, scene.error().kind);
  for (const std::string& part : refusal.said) {
    EXPECT_NE(std::string::npos, scene.error().message.find(part))
        << "'" << part << "' not in: " << scene.error().message;
  }
}

TEST(FbxSceneRefusals, TheUndamagedBaseImports) {
  const SourceScene scene = MustImport(Base(TwoKeys()), Encoding::kAscii);
  EXPECT_EQ(1u, scene.animations.size());
}

TEST(FbxSceneRefusals, ModelsNestedTooDeepAreRefused) {
  // A chain of 1100 models, within the parser's own nesting (connections
  // are flat).
  File7 file;
  for (int64_t id = 1; id <= 1100; ++id) {
    file.objects.push_back(Model(id, "m" + std::to_string(id)));
    file.connections.push_back(OO(id, id - 1));
  }
  const Result<SourceScene> scene =
      fbx::ReadFbxBytes(Write(file, Encoding::kBinary7500));
  ASSERT_FALSE(scene.ok());
  EXPECT_NE(std::string::npos, scene.error().message.find("deeper than 1024"))
      << scene.error().message;
  // 1000 levels are fine.
  file.objects.resize(1000);
  file.connections.resize(1000);
  EXPECT_TRUE(fbx::ReadFbxBytes(Write(file, Encoding::kBinary7500)).ok());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FbxSceneRefusals,
    ::testing::Combine(::testing::Range<size_t>(0, Refusals().size()),
                       ::testing::Values(Encoding::kAscii,
                                         Encoding::kBinary7500)),
    [](const ::testing::TestParamInfo<std::tuple<size_t, Encoding>>& info) {
      return Refusals()[std::get<0>(info.param)].name + "_" +
             EncodingName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace kin::host::fbx_test
