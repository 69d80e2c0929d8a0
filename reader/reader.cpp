/*
 * Turns a single walk of the file into each public result by plugging a different visitor into
 * WalkFile: ModelBuilder keeps the whole animation, ReportCollector only the issues,
 * SummaryBuilder the INFO fields. Each Source entry point checks the walk's outcome first, turning
 * a failed read into a kIo error that starts with the label, and only then looks at the report.
 * The File variants open a FileSource and pass it on with the path as label.
 */
#include "reader/reader.h"

#include <memory>
#include <utility>

namespace kin::reader {
namespace {

// Builds the whole model from the walk.
class ModelBuilder : public WalkVisitor {
 public:
  void OnInfo(const InfoFields& info) override {
    animation.name = info.name;
    animation.frameCount = info.frameCount;
    animation.valueA = info.valueA;
    animation.valueB = info.valueB;
  }
  void OnEvent(int32_t, const Event& event) override {
    animation.events.push_back(event);
  }
  void OnBone(const BoneFields& bone) override {
    animation.bones.push_back(Bone{bone.name, bone.parent});
  }
  void OnFrame(int32_t, int32_t offset) override {
    animation.frames.push_back(Frame{offset, {}});
  }
  // Appends to the most recent frame; a record reported while no frame exists is dropped instead
  // of touching an empty vector.
  void OnRecord(int32_t, int32_t, const Record& record) override {
    if (!animation.frames.empty())
      animation.frames.back().records.push_back(record);
  }
  void OnIssue(const Issue& issue) override { report.Add(issue); }

  Animation animation;
  Report report;
};

// Collects the problems only.
class ReportCollector : public WalkVisitor {
 public:
  void OnIssue(const Issue& issue) override { report.Add(issue); }
  Report report;
};

// Fills only the INFO fields and the report; the counts are copied from the walk's outcome in
// SummarizeWith, and hasInfo stays false when OnInfo never runs.
class SummaryBuilder : public WalkVisitor {
 public:
  void OnInfo(const InfoFields& info) override {
    summary.hasInfo = true;
    summary.name = info.name;
    summary.frameCount = info.frameCount;
    summary.valueA = info.valueA;
    summary.valueB = info.valueB;
  }
  void OnIssue(const Issue& issue) override { summary.report.Add(issue); }
  Summary summary;
};

Error ReadError(const std::string& label, const WalkOutcome& outcome) {
  return IoError(label + ": " + outcome.readError);
}

}  // namespace

Result<Animation> ReadSource(ByteSource& source, const std::string& label) {
  ModelBuilder builder;
  const WalkOutcome outcome = WalkFile(source, builder);
  // A read failure takes precedence over any format errors collected, and the partial model is
  // thrown away.
  if (outcome.readFailed) return ReadError(label, outcome);
  if (const Issue* first = builder.report.firstError()) {
    std::string message = label + ": offset " + std::to_string(first->offset) +
                          ", " + first->path + ": " + first->message;
    // errorCount covers omitted issues too; e.g. 3 errors give "(and 2 more errors)", 2 give "(and
    // 1 more error)".
    const int64_t more = builder.report.errorCount() - 1;
    if (more > 0) {
      message += " (and " + std::to_string(more) + " more error" +
                 (more == 1 ? ")" : "s)");
    }
    return InvalidInput(std::move(message));
  }
  // Moving the model into the Result avoids copying every frame.
  return std::move(builder.animation);
}

Result<Animation> ReadBytes(const void* data, size_t size,
                            const std::string& label) {
  MemorySource source(data, size);
  return ReadSource(source, label);
}

Result<Animation> ReadFile(const std::string& path) {
  // The FileSource stays owned here for the whole walk; ReadSource only borrows it.
  Result<std::unique_ptr<FileSource>> source = FileSource::Open(path);
  if (!source) return source.error();
  return ReadSource(*source.value(), path);
}

Report Validate(ByteSource& source) {
  ReportCollector collector;
  WalkOptions options;
  options.maxNameBytes = 0;
  // The walk's outcome is not looked at, so this never fails; ValidateSource runs the same walk
  // and adds the read check.
  WalkFile(source, collector, options);
  return std::move(collector.report);
}

Result<Report> ValidateSource(ByteSource& source, const std::string& label) {
  ReportCollector collector;
  WalkOptions options;
  options.maxNameBytes = 0;
  const WalkOutcome outcome = WalkFile(source, collector, options);
  if (outcome.readFailed) return ReadError(label, outcome);
  return std::move(collector.report);
}

Result<Report> ValidateFile(const std::string& path) {
  Result<std::unique_ptr<FileSource>> source = FileSource::Open(path);
  if (!source) return source.error();
  return ValidateSource(*source.value(), path);
}

namespace {

Summary SummarizeWith(ByteSource& source, WalkOutcome* outcome) {
  SummaryBuilder builder;
  WalkOptions options;
  // Records are skipped, so no position or rotation value is read or checked.
  options.readRecords = false;
  options.maxNameBytes = kSummaryNameBytes;
  *outcome = WalkFile(source, builder, options);
  // The counts are taken from the walk's outcome, not from visitor callbacks.
  builder.summary.fileSize = outcome->fileSize;
  builder.summary.eventCount = outcome->eventCount;
  builder.summary.boneCount = outcome->boneCount;
  builder.summary.frameChunkCount = outcome->frameChunkCount;
  return std::move(builder.summary);
}

}  // namespace

// The outcome, and with it any read failure, is dropped; problems reach the caller only through
// the report.
Summary Summarize(ByteSource& source) {
  WalkOutcome outcome;
  return SummarizeWith(source, &outcome);
}

Result<Summary> SummarizeSource(ByteSource& source, const std::string& label) {
  WalkOutcome outcome;
  Summary summary = SummarizeWith(source, &outcome);
  // Checked after the summary is built; on a read failure the partial summary is discarded.
  if (outcome.readFailed) return ReadError(label, outcome);
  return summary;
}

Result<Summary> SummarizeFile(const std::string& path) {
  Result<std::unique_ptr<FileSource>> source = FileSource::Open(path);
  if (!source) return source.error();
  return SummarizeSource(*source.value(), path);
}

}  // namespace kin::reader
