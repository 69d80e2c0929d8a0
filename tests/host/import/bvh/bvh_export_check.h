// `kin export` of a BVH file checked against an export of the same file
// through the reading kin had before its own reader
// (`assimp_bvh_reference.h`): the same KIN bytes under every option set
// that changes how the keys are read and sampled.
#ifndef KIN_TESTS_HOST_IMPORT_BVH_BVH_EXPORT_CHECK_H_
#define KIN_TESTS_HOST_IMPORT_BVH_BVH_EXPORT_CHECK_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "assimp_bvh_reference.h"
#include "kin_parse.h"
#include "test_support.h"
#include "tests/support/run_kin.h"

namespace kin::host::testing {

// Settings by name; a switch has the value "true".
using Settings = std::vector<std::pair<std::string, std::string>>;

// The option sets every file is exported with: the file's rate, rates
// above, below and between its frames, model space, other axes and units,
// a Z-up source, in place, a cut, and a bone left out. Those that need
// the source's up say it: not every file's skeleton shows one.
inline const std::vector<Settings>& OptionSets() {
  static const std::vector<Settings> sets = {
      {},
      {{"fps", "24"}},
      {{"fps", "60"}},
      {{"fps", "7.3"}},
      {{"space", "model"}, {"fps", "24"}},
      {{"axes", "unreal"}, {"source-up", "y"}, {"source-units", "cm"}},
      {{"source-up", "z"}},
      {{"source-up", "z"}, {"up", "y"}, {"fps", "50"}},
      {{"in-place", "true"}, {"source-up", "y"}, {"fps", "29.97"}},
      {{"range", "1:1"}},  // every sample has two frames or more
      {{"fps", "45"}, {"exclude", "*Hand*"}},
  };
  return sets;
}

// Exports `path` with `kin export` under each of `sets`, and expects the
// bytes the reference export gives.
inline void ExpectBytesOfTheReadingBefore(const std::string& path,
                                          const std::vector<Settings>& sets) {
  for (const Settings& settings : sets) {
    TempDir dir;
    std::vector<std::string> args = {"export", path, "-o", dir / "out.kin"};
    std::string described;
    for (const auto& [name, value] : settings) {
      args.push_back("--" + name);
      if (value != "true") args.push_back(value);
      described += " --" + name + (value != "true" ? " " + value : "");
    }
    SCOPED_TRACE(path + (described.empty() ? " (no options)" : described));
    const Result<std::string> reference =
        ExportBytes(AssimpBvhReference(), path, settings);
    ASSERT_TRUE(reference.ok()) << reference.error().message;
    ASSERT_GT(reference.value().size(), 100u);
    const run_kin::KinRun run = run_kin::RunKin(args, dir.path());
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(reference.value() == kin_parse::ReadBytes(dir / "out.kin"));
  }
}

}  // namespace kin::host::testing

#endif  // KIN_TESTS_HOST_IMPORT_BVH_BVH_EXPORT_CHECK_H_
