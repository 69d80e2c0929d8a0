// A child that runs several jobs in turn: each report is taken as it comes,
// in order; a crash fails the job that was running and leaves the reports
// sent before it; a report past the largest allowed ends the child.
#include "host/run/job_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <string>
#include <vector>

namespace kin::host {
namespace {

struct ChildRun {
  std::vector<std::string> listings;  // of the reports taken, in order
  size_t taken = 0;
  std::string ending;  // empty when every job sent its report
};

// Runs `works` in one child to its end.
ChildRun RunToEnd(const std::vector<ChildWork>& works) {
  JobLimits limits;
  limits.memoryBytes = uint64_t{1} << 34;
  limits.seconds = 60;
  Result<std::unique_ptr<JobProcess>> started =
      JobProcess::Start(works, limits, {});
  EXPECT_TRUE(started.ok());
  if (!started.ok()) return {};
  JobProcess& process = *started.value();
  ChildRun run;
  JobReport report;
  bool ended = false;
  while (!ended) {
    if (process.fd() >= 0) {
      pollfd fd = {process.fd(), POLLIN, 0};
      poll(&fd, 1, 50);
    }
    process.Read();
    ended = process.Reap();
    while (process.TakeReport(&report)) {
      run.listings.push_back(report.listing);
    }
  }
  run.taken = process.reportsTaken();
  if (run.taken < works.size()) run.ending = process.Ending().message;
  return run;
}

ChildWork Listing(const std::string& text) {
  return [text](JobSlot&) {
    JobReport report;
    report.listing = text;
    return report;
  };
}

TEST(JobProcess, ReportsOfSeveralJobsComeInTurn) {
  // The second report is larger than a pipe holds.
  const std::string large(200000, 'x');
  const ChildRun run = RunToEnd({Listing("a"), Listing(large), Listing("")});
  EXPECT_EQ((std::vector<std::string>{"a", large, ""}), run.listings);
  EXPECT_EQ(3u, run.taken);
  EXPECT_EQ("", run.ending);
}

TEST(JobProcess, ACrashFailsTheJobRunningAfterTheReportsSentBeforeIt) {
  const ChildWork crash = [](JobSlot& slot) -> JobReport {
    slot.stage.store(kExporting);
    raise(SIGSEGV);
    return {};
  };
  const ChildRun run =
      RunToEnd({Listing("a"), Listing("b"), crash, Listing("c")});
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), run.listings);
  EXPECT_EQ(2u, run.taken);
  EXPECT_EQ("the export crashed (SIGSEGV)", run.ending);
}

TEST(JobProcess, AReportLargerThanAllowedEndsTheChild) {
  const ChildRun run =
      RunToEnd({Listing("a"), Listing(std::string(kMaxReportBytes + 1, 'x'))});
  EXPECT_EQ((std::vector<std::string>{"a"}), run.listings);
  EXPECT_EQ("the import sent a report larger than 64 MiB", run.ending);
}

}  // namespace
}  // namespace kin::host
