// For the tests of runs over many inputs: that an output of such a run is,
// byte for byte, what `kin export` of its source alone writes.
#ifndef KIN_TESTS_HOST_SUPPORT_EXPORT_ALONE_H_
#define KIN_TESTS_HOST_SUPPORT_EXPORT_ALONE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kin_parse.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"

namespace kin::host::testing {

// Exports `source` alone into `dir`/alone.kin, `kin` running in `dir`, and
// expects `output` (relative to `dir`) to hold the same bytes.
inline void ExpectAsAlone(const test_files::TempDir& dir,
                          const std::string& source,
                          const std::string& output) {
  SCOPED_TRACE(source + " -> " + output);
  const run_kin::KinRun alone = run_kin::RunKin(
      {"export", source, "-o", "alone.kin"}, dir.path(), dir.path());
  ASSERT_EQ(0, alone.exitCode) << alone.err;
  ASSERT_TRUE(std::filesystem::is_regular_file(dir / output));
  // Not EXPECT_EQ: it would print both files whole.
  EXPECT_TRUE(kin_parse::ReadBytes(dir / "alone.kin") ==
              kin_parse::ReadBytes(dir / output));
}

}  // namespace kin::host::testing

#endif  // KIN_TESTS_HOST_SUPPORT_EXPORT_ALONE_H_
