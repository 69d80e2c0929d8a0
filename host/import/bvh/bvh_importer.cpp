#include "host/import/bvh/bvh_importer.h"

#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "base/regular_file.h"
#include "host/import/bvh/bvh_header.h"
#include "host/import/bvh/bvh_key_rows.h"
#include "host/import/bvh/bvh_lines.h"
#include "host/import/bvh/bvh_row_keys.h"
#include "host/import/bvh/bvh_rows.h"
#include "host/import/bvh/bvh_timing.h"
#include "host/import/bvh/bvh_words.h"

namespace kin::host {
namespace {

// Closes a descriptor when it goes out of scope.
class Closer {
 public:
  explicit Closer(int fd) : fd_(fd) {}
  ~Closer() { close(fd_); }
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;

 private:
  int fd_;
};

bool IsPositionChannel(bvh::Channel channel) {
  return channel == bvh::Channel::kXPosition ||
         channel == bvh::Channel::kYPosition ||
         channel == bvh::Channel::kZPosition;
}

// The warning for joints whose position channels are not read.
void WarnOfUnreadPositions(const bvh::Header& header,
                           const std::vector<bvh::JointColumns>& joints,
                           std::vector<std::string>* warnings) {
  std::string names;
  int count = 0;
  for (size_t j = 0; j < joints.size(); ++j) {
    if (joints[j].position[0] >= 0) continue;
    const bvh::HeaderNode& node = header.nodes[header.joints[j]];
    bool positions = false;
    for (const bvh::Channel channel : node.channels) {
      positions = positions || IsPositionChannel(channel);
    }
    if (!positions) continue;
    if (count < 3) names += (count > 0 ? ", " : "") + bvh::Quoted(node.name);
    ++count;
  }
  if (count == 0) return;
  if (count > 3) names += " and " + std::to_string(count - 3) + " more";
  warnings->push_back(
      "the position channels of joint" + std::string(count > 1 ? "s " : " ") +
      names +
      " are not read: kin reads position channels only from a joint with "
      "six channels, three of them positions; " +
      (count > 1 ? "these joints keep their OFFSETs"
                 : "the joint keeps its OFFSET"));
}

}  // namespace

bool LooksLikeBvh(std::string_view start) {
  size_t at = start.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (at < start.size() &&
         (bvh::IsBlank(start[at]) || start[at] == '\n' || start[at] == '\r')) {
    ++at;
  }
  const std::string_view word = "HIERARCHY";
  if (start.substr(at, word.size()) != word) return false;
  at += word.size();
  return at == start.size() || bvh::IsBlank(start[at]) || start[at] == '\n' ||
         start[at] == '\r';
}

Result<SourceScene> BvhImporter::Import(const std::string& path) const {
  try {
    Result<OpenedFile> opened = OpenRegularFile(path);
    if (!opened) return std::move(opened).error();
    const int fd = opened.value().fd;
    const Closer closer(fd);
    const Result<bvh::FileStamp> stamp = bvh::StampOf(fd);
    if (!stamp) return stamp.error();

    bvh::LineReader lines(fd, 0, 1);
    Result<bvh::Header> read = bvh::ReadHeader(&lines);
    if (!read) return std::move(read).error();
    const bvh::Header& header = read.value();
    Result<std::vector<bvh::JointColumns>> joints = bvh::ColumnsOf(header);
    if (!joints) return std::move(joints).error();
    bvh::RowParser parser(header);
    Result<std::vector<bvh::RowMark>> marks =
        bvh::IndexRows(&lines, header, parser);
    if (!marks) return std::move(marks).error();

    SourceScene scene;
    std::vector<Vec3> offsets;
    for (const bvh::HeaderNode& from : header.nodes) {
      SourceNode node;
      node.name = from.name;
      node.parent = from.parent;
      node.generatedName = from.endSite;
      node.position = {from.offset[0], from.offset[1], from.offset[2]};
      scene.nodes.push_back(std::move(node));
    }
    for (const int joint : header.joints) {
      offsets.push_back(scene.nodes[joint].position);
    }
    WarnOfUnreadPositions(header, joints.value(), &scene.warnings);

    // Row n is frame n at the file's rate, whatever its Frame Time.
    const double ticksPerSecond = 1.0 / static_cast<double>(header.frameTime);
    const BvhTiming timing = BvhTimingFor(ticksPerSecond);
    scene.frameRate = timing.frameRate;
    scene.resampleRefusal = timing.resampleRefusal;
    if (!timing.warning.empty()) scene.warnings.push_back(timing.warning);

    std::vector<bool> reads;
    for (const bvh::JointColumns& columns : joints.value()) {
      reads.push_back(columns.position[0] >= 0);
    }
    const auto rows = std::make_shared<bvh::FileKeyRows>(
        path, stamp.value(), header.frames, timing.frameRate, std::move(parser),
        std::move(joints).value(), std::move(offsets),
        std::move(marks).value());

    SourceAnimation animation;
    animation.ticksPerSecond = ticksPerSecond;
    animation.durationSeconds =
        static_cast<double>(header.frames - 1) / timing.frameRate;
    for (size_t j = 0; j < header.joints.size(); ++j) {
      SourceChannel channel;
      channel.node = header.joints[j];
      channel.rows = rows;
      channel.rowSlot = static_cast<int>(j);
      channel.rowPositions = reads[j];
      animation.channels.push_back(std::move(channel));
    }
    scene.animations.push_back(std::move(animation));
    return scene;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

}  // namespace kin::host
