// What the `kin export` tests on COLLADA files share: export every clip of a
// file at the reference's rate (`kin export FILE --animation '*' --fps 30
// -o DIR/`: frames between the keys of files keyed at 24 fps), read each
// output, pair
// it with the reference's clip of the name it stores, and check every
// frame against the reference (../fbx/kin_export_check.h), printing a
// `[ measure  ]` line per clip, pass or fail, so that the suites also say
// how far off an export is.
//
// A file without clips has one clip, which the reference names after the
// file's one top <animation> (or not at all): when the file has one clip
// and kin wrote one output, the two are paired whatever name it stores.
#ifndef KIN_TESTS_HOST_IMPORT_COLLADA_COLLADA_EXPORT_RUN_H_
#define KIN_TESTS_HOST_IMPORT_COLLADA_COLLADA_EXPORT_RUN_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "collada_reference.h"
#include "kin_export_check.h"
#include "reader/reader.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"

namespace collada_export_run {

// The first line of `text`.
inline std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Exports `input` into `dir` and checks every clip of `reference` (read
// from it); `label` names the file in the printed lines.
inline void CheckEveryClip(const std::string& input,
                           const collada_reference::ColladaReference& reference,
                           const std::string& label,
                           const test_files::TempDir& dir) {
  for (const std::string& note : reference.Notes()) {
    std::printf("[ note     ] %s: %s\n", label.c_str(), note.c_str());
  }
  ASSERT_FALSE(reference.Clips().empty()) << "the file has no clip";
  static_assert(collada_reference::kDefaultFps == 30, "the --fps given");
  const run_kin::KinRun run =
      run_kin::RunKin({"export", input, "--animation", "*", "--fps", "30", "-o",
                       dir.File("out") + "/"},
                      dir.path().string());
  if (run.exitCode != 0) {
    std::printf("[ measure  ] %s: refused by kin export (exit %d): %s\n",
                label.c_str(), run.exitCode, FirstLine(run.err).c_str());
  }
  ASSERT_EQ(0, run.exitCode) << run.err;

  std::map<std::string, kin::reader::Animation> outputs;
  for (const auto& entry :
       std::filesystem::directory_iterator(dir.File("out"))) {
    auto file = kin::reader::ReadFile(entry.path().string());
    ASSERT_TRUE(file) << entry.path() << ": " << file.error().message;
    outputs[file.value().name] = std::move(file.value());
  }
  EXPECT_EQ(reference.Clips().size(), outputs.size());
  const bool pairAlone = reference.Clips().size() == 1 && outputs.size() == 1;
  for (size_t c = 0; c < reference.Clips().size(); ++c) {
    const std::string& clip = reference.Clips()[c].name;
    SCOPED_TRACE("clip '" + clip + "'");
    auto output = outputs.find(clip);
    if (output == outputs.end() && pairAlone) output = outputs.begin();
    if (output == outputs.end()) {
      ADD_FAILURE() << "no output stores the name '" << clip << "'";
      continue;
    }
    const fbx_export_check::Measure m = fbx_export_check::CompareClip(
        reference, static_cast<int>(c), output->second);
    std::printf("[ measure  ] %s, clip '%s': %s\n", label.c_str(), clip.c_str(),
                m.Summary().c_str());
    EXPECT_TRUE(m.problems.empty()) << m.Summary();
    EXPECT_EQ(0, m.positionFailures)
        << m.positionFailures << " positions beyond "
        << fbx_export_check::kPositionTolerance << " of the figure; "
        << m.Summary();
    EXPECT_EQ(0, m.rotationFailures)
        << m.rotationFailures << " rotations beyond 1-|dot| "
        << fbx_export_check::kRotationTolerance << "; " << m.Summary();
  }
}

}  // namespace collada_export_run

#endif  // KIN_TESTS_HOST_IMPORT_COLLADA_COLLADA_EXPORT_RUN_H_
