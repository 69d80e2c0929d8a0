// Compares what `kin export` wrote for one clip with a reference of the
// tests' own (the FBX one, reference/fbx_reference.h, or the COLLADA one,
// ../collada/reference/collada_reference.h): the bones (names and tree),
// the frame count and every record of every frame, and measures how far
// apart they are. A reference gives Bones() (each with `name` and
// `parent`), FrameCount(clip) and Frame(clip, n) (each record with
// `position` x, y, z and `rotation` x, y, z, w).
//
// Tolerances, as kin's readings must meet them:
//   - positions within 1e-4 of the figure's size, the largest distance of a
//     bone from the root bone, or of the root bone from where it starts,
//     over the clip (so that a figure far from the origin is not judged by
//     its distance from it, and a single moving node by its travel);
//   - rotations within 1e-5 in 1 − |q_kin · q_reference| (either sign).
// KIN files store floats: a correct record is within about 1e-7 of these.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_KIN_EXPORT_CHECK_H_
#define KIN_TESTS_HOST_IMPORT_FBX_KIN_EXPORT_CHECK_H_

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fbx_math.h"
#include "reader/model.h"

namespace fbx_export_check {

constexpr double kPositionTolerance = 1e-4;  // of the figure's size
constexpr double kRotationTolerance = 1e-5;  // in 1 - |dot|

struct Measure {
  double figureSize = 0;
  double worstPosition = 0;  // distance
  std::string worstPositionAt;
  double worstRotation = 0;  // 1 - |dot|
  std::string worstRotationAt;
  int framesCompared = 0;
  int positionFailures = 0;
  int rotationFailures = 0;
  std::vector<std::string> problems;  // bones, frame counts

  double RelativePosition() const {
    return figureSize > 0 ? worstPosition / figureSize : worstPosition;
  }
  double WorstRotationDegrees() const {
    return 2 * std::acos(std::clamp(1 - worstRotation, 0.0, 1.0)) * 180 /
           3.14159265358979323846;
  }
  bool Passes() const {
    return problems.empty() && positionFailures == 0 && rotationFailures == 0;
  }
  std::string Summary() const {
    std::ostringstream out;
    out.precision(4);
    out << "position off by " << worstPosition << " on a figure of "
        << figureSize << " (" << RelativePosition() << "; at "
        << worstPositionAt << "), rotation off by " << WorstRotationDegrees()
        << " degrees (1-|dot| " << worstRotation << "; at " << worstRotationAt
        << "), " << framesCompared << " frames";
    for (const std::string& p : problems) out << "; " << p;
    return out.str();
  }
};

// The figure's size (see above) from model-space positions:
// positions[frame][bone], bone 0 the root bone.
inline double FigureSizeOf(
    const std::vector<std::vector<fbx_reference::Vec3>>& positions) {
  double size = 0;
  const auto distance = [](const fbx_reference::Vec3& a,
                           const fbx_reference::Vec3& b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  for (const auto& p : positions) {
    if (p.empty()) continue;
    for (const auto& bone : p) size = std::max(size, distance(bone, p[0]));
    size = std::max(size, distance(p[0], positions.front()[0]));
  }
  return size;
}

// The figure's size over `frames` of the reference (see above).
template <typename Bone, typename Record>
double FigureSize(const std::vector<Bone>& bones,
                  const std::vector<std::vector<Record>>& frames) {
  // Model-space positions, from the records: every bone's position is its
  // parent's plus the parent's rotation of its record.
  std::vector<std::vector<fbx_reference::Vec3>> positions;
  for (const auto& records : frames) {
    std::vector<fbx_reference::Vec3> p(bones.size());
    std::vector<fbx_reference::Quat> r(bones.size());
    for (size_t b = 0; b < bones.size(); ++b) {
      const auto& rec = records[b];
      const fbx_reference::Quat q{rec.rotation[0], rec.rotation[1],
                                  rec.rotation[2], rec.rotation[3]};
      const fbx_reference::Vec3 v{rec.position[0], rec.position[1],
                                  rec.position[2]};
      const int parent = bones[b].parent;
      if (parent < 0) {
        p[b] = v;
        r[b] = q;
      } else {
        const fbx_reference::Vec3 d = fbx_reference::Rotate(r[parent], v);
        p[b] = {p[parent][0] + d[0], p[parent][1] + d[1], p[parent][2] + d[2]};
        r[b] = r[parent] * q;
      }
    }
    positions.push_back(std::move(p));
  }
  return FigureSizeOf(positions);
}

// Compares the records of `file` with `expected` (expected[frame][bone],
// each with `position` and `rotation`; bone b is the file's bone
// match[b], none where it is negative) frame by frame, within the
// tolerances for a figure of `m->figureSize`, counting failures and the
// worst of each into `m`.
template <typename Record>
void CompareRecords(const std::vector<std::vector<Record>>& expected,
                    const std::vector<int>& match,
                    const std::vector<std::string>& names,
                    const kin::reader::Animation& file, Measure* m) {
  const double allowed =
      kPositionTolerance * (m->figureSize > 0 ? m->figureSize : 1.0);
  const int compared =
      static_cast<int>(std::min(expected.size(), file.frames.size()));
  for (int n = 0; n < compared; ++n) {
    for (size_t b = 0; b < match.size(); ++b) {
      if (match[b] < 0) continue;
      const auto& got = file.frames[n].records[match[b]];
      const auto& want = expected[n][b];
      const std::string at =
          "frame " + std::to_string(n) + ", bone '" + names[b] + "'";
      double d2 = 0;
      for (int i = 0; i < 3; ++i) {
        const double d = got[i] - want.position[i];
        d2 += d * d;
      }
      const double distance = std::sqrt(d2);
      if (!(distance <= allowed)) ++m->positionFailures;
      if (!(distance <= m->worstPosition)) {
        m->worstPosition = distance;
        m->worstPositionAt = at;
      }
      double dot = 0;
      for (int i = 0; i < 4; ++i) dot += got[3 + i] * want.rotation[i];
      const double off = 1 - std::fabs(dot);
      if (!(off <= kRotationTolerance)) ++m->rotationFailures;
      if (!(off <= m->worstRotation)) {
        m->worstRotation = off;
        m->worstRotationAt = at;
      }
    }
  }
  m->framesCompared = compared;
}

// Compares clip `clip` of `reference` with `file`.
template <typename Reference>
Measure CompareClip(const Reference& reference, int clip,
                    const kin::reader::Animation& file) {
  Measure m;
  const auto& bones = reference.Bones();
  // Bones: by name, each with its parent's name.
  std::map<std::string, int> fileBone;
  for (size_t b = 0; b < file.bones.size(); ++b) {
    fileBone[file.bones[b].name] = static_cast<int>(b);
  }
  std::vector<int> match(bones.size(), -1);
  for (size_t b = 0; b < bones.size(); ++b) {
    const auto found = fileBone.find(bones[b].name);
    if (found == fileBone.end()) {
      m.problems.push_back("bone '" + bones[b].name + "' is missing");
      continue;
    }
    match[b] = found->second;
    const int parent = file.bones[found->second].parent;
    const std::string want =
        bones[b].parent < 0 ? "" : bones[bones[b].parent].name;
    const std::string got = parent < 0 ? "" : file.bones[parent].name;
    if (want != got) {
      m.problems.push_back("bone '" + bones[b].name + "' hangs from '" + got +
                           "', not '" + want + "'");
    }
    if (found->second != static_cast<int>(b)) {
      m.problems.push_back("bone '" + bones[b].name + "' is bone " +
                           std::to_string(found->second) + ", not " +
                           std::to_string(b));
    }
  }
  if (file.bones.size() != bones.size()) {
    m.problems.push_back(std::to_string(file.bones.size()) + " bones, not " +
                         std::to_string(bones.size()));
  }
  const int frames = reference.FrameCount(clip);
  if (static_cast<int>(file.frames.size()) != frames) {
    m.problems.push_back(std::to_string(file.frames.size()) + " frames, not " +
                         std::to_string(frames));
  }
  const int compared = std::min(frames, static_cast<int>(file.frames.size()));
  std::vector<decltype(reference.Frame(clip, 0))> expected;
  for (int n = 0; n < compared; ++n)
    expected.push_back(reference.Frame(clip, n));
  m.figureSize = FigureSize(bones, expected);
  std::vector<std::string> names;
  for (const auto& bone : bones) names.push_back(bone.name);
  CompareRecords(expected, match, names, file, &m);
  return m;
}

}  // namespace fbx_export_check

#endif  // KIN_TESTS_HOST_IMPORT_FBX_KIN_EXPORT_CHECK_H_
