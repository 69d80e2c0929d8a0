#include "host/import/iqm/iqm_file.h"

#include <cmath>
#include <cstring>

namespace kin::host {
namespace {

constexpr uint32_t kVersion = 2;
constexpr size_t kHeaderBytes = 124;
constexpr uint64_t kJointBytes = 48;
constexpr uint64_t kPoseBytes = 88;
constexpr uint64_t kAnimationBytes = 20;
constexpr uint64_t kVertexArrayBytes = 20;
constexpr uint32_t kBlendIndexes = 4;  // a vertex array's type
constexpr uint32_t kLoopFlag = 1;      // an animation's flags
constexpr uint32_t kChannelBits = 0x3FF;

uint32_t U32(std::string_view bytes, uint64_t at) {
  unsigned char b[4];
  std::memcpy(b, bytes.data() + at, 4);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
         uint32_t{b[3]} << 24;
}

int32_t I32(std::string_view bytes, uint64_t at) {
  const uint32_t value = U32(bytes, at);
  int32_t signed_value;
  std::memcpy(&signed_value, &value, 4);
  return signed_value;
}

float F32(std::string_view bytes, uint64_t at) {
  const uint32_t value = U32(bytes, at);
  float real;
  std::memcpy(&real, &value, 4);
  return real;
}

std::string At(uint64_t offset) { return "byte " + std::to_string(offset); }

// One table of the header: where it starts and how many entries it has.
struct Table {
  const char* name;
  uint32_t count;
  uint32_t offset;
  uint64_t entryBytes;
};

// Fails unless every entry of `table` lies inside `size` bytes.
Status CheckTable(const Table& table, uint64_t size) {
  if (table.count == 0) return {};
  if (table.offset > size ||
      table.count > (size - table.offset) / table.entryBytes) {
    return InvalidInput("the " + std::string(table.name) + " table at " +
                        At(table.offset) + " (" + std::to_string(table.count) +
                        " entries of " + std::to_string(table.entryBytes) +
                        " bytes) passes the end of the " +
                        std::to_string(size) + "-byte file");
  }
  return {};
}

// The text block: names are offsets into it.
struct Text {
  std::string_view bytes;
  uint32_t offset = 0;  // where the block starts in the file
};

// The NUL-terminated name at `at` in `text`, for entry `index` of `table`
// whose name field is at file offset `field`.
Result<std::string> NameAt(const Text& text, uint32_t at, const char* table,
                           uint32_t index, uint64_t field) {
  const std::string where = At(field) + ": " + table + " " +
                            std::to_string(index) + ": its name at offset " +
                            std::to_string(at);
  if (at >= text.bytes.size()) {
    return InvalidInput(where + " lies outside the " +
                        std::to_string(text.bytes.size()) + "-byte text block");
  }
  const size_t end = text.bytes.find('\0', at);
  if (end == std::string_view::npos) {
    return InvalidInput(where + " has no NUL before the text block ends");
  }
  return std::string(text.bytes.substr(at, end - at));
}

// Fails unless the `count` floats at `at` are finite.
Status CheckFinite(std::string_view bytes, uint64_t at, int count,
                   const std::string& what) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(F32(bytes, at + 4 * uint64_t(i)))) {
      return InvalidInput(At(at + 4 * uint64_t(i)) + ": " + what +
                          ": expected a finite number");
    }
  }
  return {};
}

// Fails unless `parent` is -1 or an entry before `index` of `count`.
Status CheckParent(int32_t parent, uint32_t index, uint32_t count,
                   const char* table, uint64_t field) {
  if (parent == -1) return {};
  const std::string where = At(field) + ": " + table + " " +
                            std::to_string(index) + ": parent " +
                            std::to_string(parent);
  if (parent < -1 || static_cast<uint32_t>(parent) >= count) {
    return InvalidInput(where + " is not -1 or one of the " +
                        std::to_string(count) + " " + table + "s");
  }
  if (static_cast<uint32_t>(parent) >= index) {
    return InvalidInput(where + " does not come before its child (kin reads " +
                        "parents first, so no cycle can form)");
  }
  return {};
}

// Fails unless `bytes` open with the IQM magic and a whole header of
// version 2 whose stated size the file has.
Status CheckHeader(std::string_view bytes) {
  const uint64_t size = bytes.size();
  if (size < kIqmMagic.size() || bytes.substr(0, 16) != kIqmMagic) {
    return InvalidInput(At(0) + ": expected the IQM magic INTERQUAKEMODEL");
  }
  if (size < kHeaderBytes) {
    return InvalidInput("the file ends at " + At(size) +
                        ", inside the IQM header of " +
                        std::to_string(kHeaderBytes) + " bytes");
  }
  const uint32_t version = U32(bytes, 16);
  if (version != kVersion) {
    return InvalidInput(At(16) + ": IQM version " + std::to_string(version) +
                        ", expected 2");
  }
  const uint32_t stated = U32(bytes, 20);
  if (stated > size) {
    return InvalidInput(At(20) + ": the header says the file has " +
                        std::to_string(stated) + " bytes, but it has " +
                        std::to_string(size) + " (cut short?)");
  }
  return {};
}

// The tables of the header that kin reads.
struct Tables {
  Table text;
  Table vertexArrays;
  Table joints;
  Table poses;
  Table animations;
};

// The tables the header of `bytes` states. Fails unless each lies inside
// the file, at the first that does not.
Result<Tables> ReadTables(std::string_view bytes) {
  const Tables tables{
      {"text", U32(bytes, 28), U32(bytes, 32), 1},
      {"vertex array", U32(bytes, 44), U32(bytes, 52), kVertexArrayBytes},
      {"joint", U32(bytes, 68), U32(bytes, 72), kJointBytes},
      {"pose", U32(bytes, 76), U32(bytes, 80), kPoseBytes},
      {"animation", U32(bytes, 84), U32(bytes, 88), kAnimationBytes}};
  for (const Table* table : {&tables.text, &tables.vertexArrays, &tables.joints,
                             &tables.poses, &tables.animations}) {
    if (const Status fits = CheckTable(*table, bytes.size()); !fits) {
      return fits.error();
    }
  }
  return tables;
}

// Whether a vertex array of `vertexArrays` holds blend indexes.
bool HasBlendIndexes(std::string_view bytes, const Table& vertexArrays) {
  bool found = false;
  for (uint32_t i = 0; i < vertexArrays.count; ++i) {
    if (U32(bytes, vertexArrays.offset + kVertexArrayBytes * i) ==
        kBlendIndexes) {
      found = true;
    }
  }
  return found;
}

// Reads the entries of `joints` into `file`. Fails (invalid input, naming
// where) for a name outside `names`, a parent that is not one before it,
// or a rest transform that is not finite.
Status ReadJoints(std::string_view bytes, const Table& joints,
                  const Text& names, IqmFile* file) {
  file->joints.resize(joints.count);
  for (uint32_t i = 0; i < joints.count; ++i) {
    const uint64_t at = joints.offset + kJointBytes * i;
    IqmJoint& joint = file->joints[i];
    Result<std::string> name = NameAt(names, U32(bytes, at), "joint", i, at);
    if (!name) return name.error();
    joint.name = std::move(name).value();
    joint.parent = I32(bytes, at + 4);
    if (const Status parent =
            CheckParent(joint.parent, i, joints.count, "joint", at + 4);
        !parent) {
      return parent;
    }
    const std::string what =
        "joint " + std::to_string(i) + " '" + joint.name + "' rest transform";
    if (const Status finite = CheckFinite(bytes, at + 8, 10, what); !finite) {
      return finite;
    }
    for (int c = 0; c < 3; ++c) joint.translate[c] = F32(bytes, at + 8 + 4 * c);
    for (int c = 0; c < 4; ++c) joint.rotate[c] = F32(bytes, at + 20 + 4 * c);
    for (int c = 0; c < 3; ++c) joint.scale[c] = F32(bytes, at + 36 + 4 * c);
  }
  return {};
}

// Reads the entries of `poses` into `file`, after its joints (none when the
// file has no joints). Returns how many channels a frame holds, as the
// poses' masks ask. Fails (invalid input, naming where) for a parent that
// is not one before it or not its joint's, a mask of unknown channels, or
// numbers that are not finite.
Result<uint64_t> ReadPoses(std::string_view bytes, const Table& poses,
                           uint32_t jointCount, IqmFile* file) {
  uint64_t channels = 0;
  file->poses.resize(poses.count);
  for (uint32_t i = 0; i < poses.count; ++i) {
    const uint64_t at = poses.offset + kPoseBytes * i;
    IqmPose& pose = file->poses[i];
    pose.parent = I32(bytes, at);
    if (const Status parent =
            CheckParent(pose.parent, i, poses.count, "pose", at);
        !parent) {
      return parent.error();
    }
    if (jointCount != 0 && pose.parent != file->joints[i].parent) {
      return InvalidInput(At(at) + ": pose " + std::to_string(i) +
                          " has parent " + std::to_string(pose.parent) +
                          ", but its joint '" + file->joints[i].name +
                          "' has parent " +
                          std::to_string(file->joints[i].parent) +
                          ": expected the same hierarchy");
    }
    pose.mask = U32(bytes, at + 4);
    if ((pose.mask & ~kChannelBits) != 0) {
      return InvalidInput(At(at + 4) + ": pose " + std::to_string(i) +
                          ": channel mask " + std::to_string(pose.mask) +
                          " has bits above the ten channels");
    }
    const std::string what = "pose " + std::to_string(i) + " channels";
    if (const Status finite = CheckFinite(bytes, at + 8, 20, what); !finite) {
      return finite.error();
    }
    pose.firstValue = static_cast<uint32_t>(channels);
    for (int c = 0; c < 10; ++c) {
      pose.offset[c] = F32(bytes, at + 8 + 4 * c);
      pose.scale[c] = F32(bytes, at + 48 + 4 * c);
      if (pose.mask >> c & 1) ++channels;
    }
  }
  return channels;
}

// Reads the frames the header states into `file`. Fails (invalid input)
// unless a frame has the `channels` the poses ask for and every frame lies
// inside the file.
Status ReadFrames(std::string_view bytes, uint64_t channels, IqmFile* file) {
  const uint64_t size = bytes.size();
  file->frameCount = U32(bytes, 92);
  file->frameChannels = U32(bytes, 96);
  const uint32_t framesAt = U32(bytes, 100);
  if (channels != file->frameChannels) {
    return InvalidInput(At(96) + ": " + std::to_string(file->frameChannels) +
                        " channels per frame, but the poses' masks ask for " +
                        std::to_string(channels));
  }
  const uint64_t values = uint64_t{file->frameCount} * file->frameChannels;
  if (values != 0 && (framesAt > size || values > (size - framesAt) / 2)) {
    return InvalidInput(
        At(100) + ": " + std::to_string(file->frameCount) + " frames of " +
        std::to_string(file->frameChannels) + " channels at " + At(framesAt) +
        " pass the end of the " + std::to_string(size) + "-byte file");
  }
  file->frames.resize(values);
  for (uint64_t i = 0; i < values; ++i) {
    const auto* b =
        reinterpret_cast<const unsigned char*>(bytes.data() + framesAt + 2 * i);
    file->frames[i] = static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  return {};
}

// Reads the entries of `animations` into `file`, after its frames. Fails
// (invalid input, naming where) for a name outside `names`, frames past
// the file's, or a frame rate that is not finite.
Status ReadAnimations(std::string_view bytes, const Table& animations,
                      const Text& names, IqmFile* file) {
  file->animations.resize(animations.count);
  for (uint32_t i = 0; i < animations.count; ++i) {
    const uint64_t at = animations.offset + kAnimationBytes * i;
    IqmAnimation& animation = file->animations[i];
    Result<std::string> name =
        NameAt(names, U32(bytes, at), "animation", i, at);
    if (!name) return name.error();
    animation.name = std::move(name).value();
    animation.firstFrame = U32(bytes, at + 4);
    animation.frames = U32(bytes, at + 8);
    if (animation.firstFrame > file->frameCount ||
        animation.frames > file->frameCount - animation.firstFrame) {
      return InvalidInput(At(at + 4) + ": animation " + std::to_string(i) +
                          " '" + animation.name + "': frames " +
                          std::to_string(animation.firstFrame) + " and " +
                          std::to_string(animation.frames) +
                          " after it, but the file has " +
                          std::to_string(file->frameCount) + " frames");
    }
    animation.frameRate = F32(bytes, at + 12);
    if (!std::isfinite(animation.frameRate)) {
      return InvalidInput(At(at + 12) + ": animation " + std::to_string(i) +
                          " '" + animation.name +
                          "': expected a finite frame rate");
    }
    animation.loops = (U32(bytes, at + 16) & kLoopFlag) != 0;
  }
  return {};
}

Result<IqmFile> Read(std::string_view bytes) {
  if (const Status header = CheckHeader(bytes); !header) {
    return header.error();
  }
  const Result<Tables> stated = ReadTables(bytes);
  if (!stated) return stated.error();
  const Tables& tables = stated.value();
  IqmFile file;
  file.meshes = U32(bytes, 36);
  const Text names{bytes.substr(tables.text.count == 0 ? 0 : tables.text.offset,
                                tables.text.count),
                   tables.text.offset};
  file.blendWeights = HasBlendIndexes(bytes, tables.vertexArrays);

  const Table& joints = tables.joints;
  const Table& poses = tables.poses;
  if (joints.count != 0 && poses.count != 0 && joints.count != poses.count) {
    return InvalidInput(At(76) + ": " + std::to_string(poses.count) +
                        " poses for " + std::to_string(joints.count) +
                        " joints: expected one pose per joint");
  }
  if (const Status jointsRead = ReadJoints(bytes, joints, names, &file);
      !jointsRead) {
    return jointsRead.error();
  }
  const Result<uint64_t> channels =
      ReadPoses(bytes, poses, joints.count, &file);
  if (!channels) return channels.error();
  if (const Status framesRead = ReadFrames(bytes, channels.value(), &file);
      !framesRead) {
    return framesRead.error();
  }
  if (const Status animationsRead =
          ReadAnimations(bytes, tables.animations, names, &file);
      !animationsRead) {
    return animationsRead.error();
  }
  return file;
}

}  // namespace

double IqmChannelValue(const IqmFile& file, size_t pose, uint32_t frame,
                       int channel) {
  const IqmPose& source = file.poses[pose];
  double value = source.offset[channel];
  if (source.mask >> channel & 1) {
    const uint32_t before = source.mask & ((1u << channel) - 1);
    int rank = 0;
    for (uint32_t bits = before; bits != 0; bits &= bits - 1) ++rank;
    const uint64_t at = uint64_t{frame} * file.frameChannels +
                        source.firstValue + static_cast<uint32_t>(rank);
    value += static_cast<double>(file.frames[at]) * source.scale[channel];
  }
  return value;
}

Result<IqmFile> ReadIqm(std::string_view bytes) {
  try {
    return Read(bytes);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

bool LooksLikeIqm(std::string_view start) {
  return start.substr(0, kIqmMagic.size()) == kIqmMagic;
}

}  // namespace kin::host
