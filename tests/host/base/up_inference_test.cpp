// The up a skeleton shows (host/base/up_inference.h) on made-up figures
// whose up is known: a standing figure turned to each axis, and the
// skeletons that show no up (a chain, a figure with no torso larger than
// its limbs, one that leans, a quadruped, bad positions).
#include "host/base/up_inference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kin::host {
namespace {

struct Skeleton {
  std::vector<int> parents;
  std::vector<Vec3> positions;
  int Add(int parent, Vec3 at) {
    parents.push_back(parent);
    positions.push_back(at);
    return static_cast<int>(parents.size()) - 1;
  }
};

// A figure standing along +Y, 1.8 tall: the pelvis at 1, a spine, neck
// and head above it, arms out to the sides from the chest, and legs down
// to the floor.
Skeleton Standing() {
  Skeleton s;
  const int pelvis = s.Add(-1, {0, 1.0, 0});
  int at = s.Add(pelvis, {0, 1.2, 0});
  const int chest = s.Add(at, {0, 1.4, 0});
  at = s.Add(chest, {0, 1.6, 0});
  s.Add(at, {0, 1.75, 0.02});
  for (const double side : {-1.0, 1.0}) {
    at = s.Add(chest, {0.15 * side, 1.45, 0});
    at = s.Add(at, {0.45 * side, 1.45, 0});
    s.Add(at, {0.75 * side, 1.45, 0});
  }
  for (const double side : {-1.0, 1.0}) {
    at = s.Add(pelvis, {0.1 * side, 0.95, 0});
    at = s.Add(at, {0.1 * side, 0.5, 0.02});
    at = s.Add(at, {0.1 * side, 0.08, 0});
    s.Add(at, {0.1 * side, 0, 0.12});
  }
  return s;
}

Skeleton Turned(Skeleton s, const std::function<Vec3(const Vec3&)>& turn) {
  for (Vec3& p : s.positions) p = turn(p);
  return s;
}

TEST(UpInference, StandingFiguresTurnedToEachAxis) {
  const struct {
    const char* name;
    std::function<Vec3(const Vec3&)> turn;
    const char* up;
  } cases[] = {
      {"+Y up", [](const Vec3& p) { return p; }, "+Y"},
      {"+Z up (+Y to +Z, +Z to -Y)",
       [](const Vec3& p) {
         return Vec3{p.x, -p.z, p.y};
       },
       "+Z"},
      {"+X up",
       [](const Vec3& p) {
         return Vec3{p.y, -p.x, p.z};
       },
       "+X"},
      {"-X up",
       [](const Vec3& p) {
         return Vec3{-p.y, p.x, p.z};
       },
       "-X"},
      {"hanging upside down",
       [](const Vec3& p) {
         return Vec3{p.x, -p.y, -p.z};
       },
       "-Y"},
      {"-Z up, moved far away and scaled",
       [](const Vec3& p) {
         return Vec3{100 * p.x + 500, 100 * p.z - 40, -100 * p.y};
       },
       "-Z"},
      // 30 degrees off +Y: cos 30 = 0.87 of the lean along it.
      {"leaning 30 degrees",
       [](const Vec3& p) {
         const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
         return Vec3{c * p.x - s * p.y, s * p.x + c * p.y, p.z};
       },
       "+Y"},
  };
  for (const auto& c : cases) {
    const Skeleton s = Turned(Standing(), c.turn);
    const UpGuess guess = InferUp(s.parents, s.positions);
    EXPECT_TRUE(guess.sure) << c.name << ": " << guess.doubt;
    EXPECT_EQ(AxisText(guess.up), c.up) << c.name;
    EXPECT_GE(guess.share, kSureShare) << c.name;
    EXPECT_EQ(guess.doubt, "") << c.name;
  }
}

// A quadruped: a level spine along +Z with the head in front, legs down
// from the hips and the shoulders, and a tail.
Skeleton Quadruped() {
  Skeleton s;
  const int hips = s.Add(-1, {0, 0.5, -0.4});
  int at = s.Add(hips, {0, 0.52, -0.1});
  const int shoulders = s.Add(at, {0, 0.55, 0.3});
  at = s.Add(shoulders, {0, 0.7, 0.5});
  s.Add(at, {0, 0.75, 0.65});
  for (const int root : {hips, shoulders}) {
    for (const double side : {-1.0, 1.0}) {
      at = s.Add(root, {0.1 * side, 0.45, s.positions[root].z});
      at = s.Add(at, {0.1 * side, 0.22, s.positions[root].z});
      s.Add(at, {0.1 * side, 0, s.positions[root].z + 0.03});
    }
  }
  at = s.Add(hips, {0, 0.5, -0.55});
  s.Add(at, {0, 0.4, -0.8});
  return s;
}

TEST(UpInference, SkeletonsThatShowNoUpAreNotSure) {
  Skeleton chain;
  chain.Add(chain.Add(chain.Add(-1, {0, 0, 0}), {0, 0, 15}), {0, 0, 45});
  Skeleton cross;  // a root with two arms of one size: no torso
  const int mid = cross.Add(cross.Add(-1, {0, 0, 0}), {0, 5, 0});
  cross.Add(cross.Add(mid, {-5, 5, 0}), {-5, 10, 0});
  cross.Add(cross.Add(mid, {5, 5, 0}), {5, 10, 0});
  Skeleton tilted = Turned(Standing(), [](const Vec3& p) {
    const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
    return Vec3{c * p.x - s * p.y, s * p.x + c * p.y, p.z};
  });
  Skeleton sitting = Standing();  // the legs stretched out to the front
  for (size_t i = 13; i < sitting.positions.size(); ++i) {
    Vec3& p = sitting.positions[i];
    p = {p.x, 0.95, 1.0 - p.y};
  }
  Skeleton notFinite = Standing();
  notFinite.positions[3].y = std::nan("");
  Skeleton empty;
  // Finite, but past what a sum of them can hold.
  Skeleton huge = Turned(Standing(), [](const Vec3& p) {
    return Vec3{p.x * 1e308, p.y * 1e308, p.z * 1e308};
  });

  const struct {
    const char* name;
    Skeleton skeleton;
    bool found;
    const char* doubt;  // the start of it
  } cases[] = {
      {"a chain", chain, false, "the skeleton is one chain"},
      {"a single joint", Turned(chain, [](const Vec3& p) { return p; }), false,
       "the skeleton is one chain"},
      {"no torso larger than its limbs", cross, false,
       "no part of the skeleton is larger"},
      {"leaning 45 degrees", tilted, true, "the torso leans off every axis"},
      {"a quadruped", Quadruped(), true,
       "the limbs do not hang down from the torso"},
      {"sitting with its legs out in front", sitting, true,
       "the torso leans off every axis"},
      {"a position that is not a number", notFinite, false,
       "a joint's position is not a finite number"},
      {"no joint", empty, false, "the skeleton is one chain"},
      {"positions too large to add", huge, false,
       "the joints are too far out to measure"},
  };
  for (const auto& c : cases) {
    const UpGuess guess = InferUp(c.skeleton.parents, c.skeleton.positions);
    EXPECT_FALSE(guess.sure) << c.name;
    EXPECT_EQ(guess.found, c.found) << c.name;
    EXPECT_EQ(guess.doubt.rfind(c.doubt, 0), 0u)
        << c.name << ": " << guess.doubt;
  }
}

// The lists are cut to the shorter one, and a parent that does not come
// before its joint makes the joint a root: no reading past either list.
TEST(UpInference, ParentsOutOfOrderOrRangeAreRoots) {
  Skeleton s = Standing();
  s.parents[5] = 40;  // the left shoulder: now a root of its own
  s.parents[2] = 2;   // the chest its own parent: the torso falls apart
  s.positions.pop_back();
  const UpGuess guess = InferUp(s.parents, s.positions);
  // The pelvis keeps the lower spine and the legs (the right one cut to
  // three joints): the left leg is its largest part, and does not stand.
  EXPECT_FALSE(guess.sure);
  EXPECT_TRUE(guess.found);
}

// Records relative to their parents are chained as the page chains them:
// the standing figure with its root turned a quarter turn about X (+Y to
// +Z) stands along +Z.
TEST(UpInference, ParentRecordsAreChainedIntoWorldSpace) {
  const Skeleton s = Standing();
  std::vector<Vec3> local(s.positions.size());
  for (size_t i = 0; i < s.positions.size(); ++i) {
    const Vec3& p = s.positions[i];
    const int parent = s.parents[i];
    local[i] = parent < 0 ? p
                          : Vec3{p.x - s.positions[parent].x,
                                 p.y - s.positions[parent].y,
                                 p.z - s.positions[parent].z};
  }
  const double h = std::sqrt(0.5);
  std::vector<Quat> rotations(s.positions.size());
  // Unnormalised (twice the unit quaternion), as a file may hold it.
  rotations[0] = {2 * h, 2 * h, 0, 0};
  const UpGuess turned = InferUpFromParentRecords(s.parents, local, rotations);
  EXPECT_TRUE(turned.sure) << turned.doubt;
  EXPECT_EQ(AxisText(turned.up), "+Z");
  // A zero quaternion is the identity, as on the page.
  rotations[0] = {0, 0, 0, 0};
  EXPECT_EQ(AxisText(InferUpFromParentRecords(s.parents, local, rotations).up),
            "+Y");
}

TEST(UpInference, TheFrameForEachUpIsRightHanded) {
  for (int axis = 0; axis < 3; ++axis) {
    for (const int sign : {1, -1}) {
      const Axes axes = RightHandedWithUp({axis, sign});
      EXPECT_TRUE(IsValid(axes)) << axis << sign;
      EXPECT_TRUE(IsRightHanded(axes)) << axis << sign;
      EXPECT_EQ(axes.up.axis, axis);
      EXPECT_EQ(axes.up.sign, sign);
    }
  }
  EXPECT_EQ(Describe(RightHandedWithUp({2, 1})), "+Z up, right-handed");
  EXPECT_EQ(Describe(RightHandedWithUp({1, 1})), "+Y up, right-handed");
}

}  // namespace
}  // namespace kin::host
