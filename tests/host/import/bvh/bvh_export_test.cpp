// Whole `kin export` runs of BVH files through kin's reader, its keys
// streamed from the file, against exports of the same files through the
// reading before it (`bvh_export_check.h`): the same bytes, at the file's
// rate and at others, in every space, axes and cut. And an export of a file
// that changes while it is read fails and leaves nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bvh_export_check.h"
#include "bvh_test_files.h"
#include "export_fixture.h"
#include "host/import/bvh/bvh_importer.h"

namespace kin::host {
namespace {

using testing::ExpectBytesOfTheReadingBefore;
using testing::OptionSets;
using testing::Settings;
using testing::TempDir;

TEST(BvhExport, TheExampleGivesTheBytesItGaveBefore) {
  ExpectBytesOfTheReadingBefore(std::string(KIN_EXAMPLES_DIR) + "/wave.bvh",
                                OptionSets());
}

TEST(BvhExport, ALongFileGivesTheBytesItGaveBefore) {
  // Rows across several of the reader's marks, exported whole and in cuts
  // far from frame 0 (the signs walk there through every frame). Its last
  // row lies at 2599 x 0.0083333 s, a hundredth of a frame before frame
  // 2599 at 120 fps: frame 2598 is the last.
  TempDir dir;
  const std::string path =
      dir.Write("long.bvh", bvh::testing::RandomFile(2600, 21));
  std::vector<Settings> sets = OptionSets();
  sets.push_back({{"range", "2040:2598"}, {"fps", "120"}});
  sets.push_back({{"range", "1000:1100"}, {"fps", "59.94"}});
  ExpectBytesOfTheReadingBefore(path, sets);
}

TEST(BvhExport, FramesOnAndBetweenRowsAtOddRates) {
  // A slow file: a second per row, sampled at rates that land on rows, a
  // thousandth of a frame from them, and between them.
  TempDir dir;
  const std::string path = dir.Write(
      "slow.bvh",
      bvh::testing::TwoJointFile(
          40, 40, "Yrotation Zrotation Xrotation",
          [](int row, int column) { return (row * 37 + column * 11) % 361; },
          "1"));
  ExpectBytesOfTheReadingBefore(path, {{{"fps", "1"}},
                                       {{"fps", "3"}},
                                       {{"fps", "0.999"}},
                                       {{"fps", "1000"}},
                                       {{"fps", "0.25"}}});
}

// Imports with kin's reader, then changes the file: the export runs on a
// file that is no longer the one imported.
class ChangingImporter : public Importer {
 public:
  Result<SourceScene> Import(const std::string& path) const override {
    Result<SourceScene> scene = BvhImporter().Import(path);
    std::ofstream(path, std::ios::binary | std::ios::app) << "\n";
    return scene;
  }
};

class BvhChangedExport : public testing::ExportTest {};

TEST_F(BvhChangedExport, FailsAndLeavesNothing) {
  const std::string input = dir.Write(
      "moving.bvh", bvh::testing::TwoJointFile(
                        5, 5, "Xrotation Yrotation Zrotation",
                        [](int row, int column) { return row + column; }));
  ChangingImporter changing;
  std::atomic<int64_t> posed{0}, total{0};
  const JobContext context{&changing, plugin.get(), &posed, &total, nullptr};
  TempDir work;
  const JobResult result = RunExportJob(
      options, input, JobOutputs{dir / "moving.kin", false, work.path(), ""},
      context);
  ASSERT_FALSE(result.status.ok());
  EXPECT_EQ(ErrorKind::kIo, result.status.error().kind);
  EXPECT_NE(std::string::npos,
            result.status.error().message.find(
                input + ": the file changed after it was imported"))
      << result.status.error().message;
  EXPECT_FALSE(std::filesystem::exists(dir / "moving.kin"));
}

}  // namespace
}  // namespace kin::host
