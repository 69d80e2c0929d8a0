// The report a job's process sends back to the runner: it comes back whole,
// and nothing but a whole report decodes.
#include "host/run/job_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kin::host {
namespace {

TEST(JobReport, ComesBackWholeAndNothingButAWholeReportDecodes) {
  // Every field gets an awkward value so that a field that is lost, shortened or cut at a
  // terminator shows: an empty warning, one with an embedded NUL, a negative first frame, a last
  // frame near the int limit, a frame count past 32 bits and a fractional fps.
  JobReport sent;
  sent.result.status = InvalidInput("walk.bvh: no skeleton");
  sent.result.warnings = {"bone 0 has no name", "", std::string("\0x", 2)};
  JobOutput first;
  first.output = "out/walk_run.kin";
  first.file = "walk_run.kin";
  first.animation = "run";
  first.name = "sprint";
  first.range = FrameRange{-3, 2147483646};
  first.fps = 29.97;
  first.bones = 12;
  first.frames = int64_t{1} << 40;
  first.up = {2, -1};
  first.details = "; +Y up, right-handed, cm";
  first.among = "animation 'run' of the file's 2 (--list names them)";
  // The second output keeps its defaults, and the checks below expect them back: up axis 1 with
  // sign 1 and empty strings.
  JobOutput second;
  second.output = "out/walk_1.kin";
  sent.result.outputs = {first, second};
  sent.result.skipped = true;
  sent.listing = "walk.bvh: 1 animation\n";
  const std::string bytes = EncodeReport(sent);
  JobReport back;
  ASSERT_TRUE(DecodeReport(bytes, &back));
  ASSERT_FALSE(back.result.status.ok());
  EXPECT_EQ(ErrorKind::kInvalidInput, back.result.status.error().kind);
  EXPECT_EQ("walk.bvh: no skeleton", back.result.status.error().message);
  EXPECT_EQ(sent.result.warnings, back.result.warnings);
  ASSERT_EQ(2u, back.result.outputs.size());
  const JobOutput& got = back.result.outputs[0];
  EXPECT_EQ("out/walk_run.kin", got.output);
  EXPECT_EQ("walk_run.kin", got.file);
  EXPECT_EQ("run", got.animation);
  EXPECT_EQ("sprint", got.name);
  EXPECT_EQ(-3, got.range.first);
  EXPECT_EQ(2147483646, got.range.last);
  EXPECT_EQ(29.97, got.fps);
  EXPECT_EQ(12, got.bones);
  EXPECT_EQ(int64_t{1} << 40, got.frames);
  EXPECT_EQ(2, got.up.axis);
  EXPECT_EQ(-1, got.up.sign);
  EXPECT_EQ(first.details, got.details);
  EXPECT_EQ(first.among, got.among);
  EXPECT_EQ("", back.result.outputs[1].among);
  EXPECT_EQ(1, back.result.outputs[1].up.axis);
  EXPECT_EQ(1, back.result.outputs[1].up.sign);
  EXPECT_EQ("out/walk_1.kin", back.result.outputs[1].output);
  EXPECT_EQ("", back.result.outputs[1].file);
  EXPECT_EQ(sent.listing, back.listing);
  EXPECT_TRUE(back.result.skipped);

  JobReport ok;
  // A default report decodes as success and not skipped.
  ASSERT_TRUE(DecodeReport(EncodeReport(JobReport()), &ok));
  EXPECT_TRUE(ok.result.status.ok());
  EXPECT_FALSE(ok.result.skipped);

  // Every kind of error keeps its kind on the way.
  for (int k = 0; k < kErrorKindCount; ++k) {
    // Each kind from 0 up to kErrorKindCount is sent with the same message and must come back as
    // that kind.
    JobReport failed;
    failed.result.status = Error{static_cast<ErrorKind>(k), "why"};
    JobReport kept;
    ASSERT_TRUE(DecodeReport(EncodeReport(failed), &kept)) << k;
    ASSERT_FALSE(kept.result.status.ok()) << k;
    EXPECT_EQ(k, static_cast<int>(kept.result.status.error().kind));
  }

  // A child that dies while it writes leaves part of a report; one that
  // misbehaves may write anything.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // Every prefix, from empty to one byte short, must be refused, and so must a report with a
    // byte added after it.
    EXPECT_FALSE(DecodeReport(bytes.substr(0, cut), &back)) << cut;
  }
  EXPECT_FALSE(DecodeReport(bytes + "x", &back));
  std::string badKind = bytes;
  // Byte 0 is read as the status kind; with 9 written there, decoding must fail.
  badKind[0] = 9;
  EXPECT_FALSE(DecodeReport(badKind, &back));
  std::string hugeLength = bytes;
  // A message length larger than the bytes that follow must make decoding fail.
  hugeLength[8 + 7] = '\x7f';  // the message's length
  EXPECT_FALSE(DecodeReport(hugeLength, &back));
}

}  // namespace
}  // namespace kin::host
