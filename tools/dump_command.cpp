// `kin dump FILE`: the whole content of one file, readably or as JSON; "-"
// reads standard input.
//
// Two walks: the first checks the `--bones` names before anything is
// printed and keeps the bones' names (bone_names.h), the second prints
// everything as it meets it, JSON included, so that a file of any length,
// with any number of events, bones and frames, is dumped in memory that
// does not grow with them.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "tools/bone_names.h"
#include "tools/command.h"
#include "tools/json_format.h"
#include "tools/kin_input.h"
#include "tools/text_format.h"

namespace kin::tools {
namespace {

struct DumpOptions {
  std::string file;
  std::string frames;  // "A:B", "A:", ":B" or "A"
  std::vector<std::string> bones;
  bool json = false;
};

struct FrameRange {
  int64_t first = 0;
  int64_t last = std::numeric_limits<int64_t>::max();
  bool Contains(int64_t index) const { return index >= first && index <= last; }
};

bool ParseIndex(const std::string& text, int64_t* out) {
  if (text.empty() || text.size() > 10) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *out = value;
  return true;
}

// Parses "A:B" (frames A to B, both included), "A:", ":B" or "A".
bool ParseFrameRange(const std::string& text, FrameRange* range) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    if (!ParseIndex(text, &range->first)) return false;
    range->last = range->first;
    return true;
  }
  const std::string first = text.substr(0, colon);
  const std::string last = text.substr(colon + 1);
  if (first.empty() && last.empty()) return false;
  if (!first.empty() && !ParseIndex(first, &range->first)) return false;
  if (!last.empty() && !ParseIndex(last, &range->last)) return false;
  return range->first <= range->last;
}

// The first walk: the bones' names (for the records' names and `--bones`)
// and the counts, nothing else.
class NameCollector : public reader::WalkVisitor {
 public:
  NameCollector(BoneNames& names, const std::vector<std::string>& wanted)
      : names_(names), wanted_(wanted), found_(wanted.size(), false) {}

  void OnBone(const reader::BoneFields& bone) override {
    names_.Add(bone.name);
    for (size_t i = 0; i < wanted_.size(); ++i) {
      if (wanted_[i] == bone.name) found_[i] = true;
    }
  }

  // The first `--bones` name that no bone has; null when all are there.
  const std::string* Missing() const {
    for (size_t i = 0; i < wanted_.size(); ++i) {
      if (!found_[i]) return &wanted_[i];
    }
    return nullptr;
  }

 private:
  BoneNames& names_;
  const std::vector<std::string>& wanted_;
  std::vector<bool> found_;
};

constexpr int32_t kMaxIndentDepth = 32;

// `object`'s members as JSON text without the braces around them, so that
// a document can be written a few members at a time.
std::string Members(const Json& object) {
  const std::string text = DumpJson(object, -1);
  return text.substr(1, text.size() - 2);
}

// What the dump shows of the whole file.
struct DumpScope {
  std::string file;     // as given
  std::string heading;  // as the text names it
  uint64_t fileSize = 0;
  int64_t eventCount = 0;  // as the first walk found them
  int64_t boneCount = 0;
  FrameRange frames;
  std::set<std::string> bones;  // --bones; empty: all
  bool json = false;
};

// The second walk: prints everything in file order as it comes (INFO, the
// events, the bones, then the selected frames), and collects the problems.
// Memory stays flat however many events, bones and frames the file holds:
// nothing is kept but the current frame's state.
class StreamPrinter : public reader::WalkVisitor {
 public:
  StreamPrinter(const DumpScope& scope, BoneNames& names)
      : scope_(scope), names_(names) {}

  void OnInfo(const reader::InfoFields& info) override {
    info_ = info;
    hasInfo_ = true;
  }

  void OnEvent(int32_t, const reader::Event& event) override {
    Reach(kEvents);
    if (scope_.json) {
      Json entry = Json::object();
      entry["offset"] = event.offset;
      entry["value"] = Hex32(event.value);
      PutText(entry, "name", event.name);
      std::cout << (items_++ > 0 ? "," : "") << DumpJson(entry, -1);
      return;
    }
    std::string offset = std::to_string(event.offset);
    offset.resize(std::max<size_t>(offset.size(), 11), ' ');
    std::cout << "  " << offset << "  " << Hex32(event.value) << "  "
              << QuoteText(event.name) << "\n";
  }

  void OnBone(const reader::BoneFields& bone) override {
    Reach(kBones);
    if (scope_.json) {
      Json entry = Json::object();
      entry["index"] = bone.index;
      PutText(entry, "name", bone.name);
      entry["parent"] = bone.parent;
      std::cout << (items_++ > 0 ? "," : "") << DumpJson(entry, -1);
      return;
    }
    const int32_t indent = std::min(bone.depth, kMaxIndentDepth);
    std::cout << std::string(2 + 2 * static_cast<size_t>(indent), ' ');
    if (bone.depth > kMaxIndentDepth) {
      std::cout << "(depth " << bone.depth << ") ";
    }
    std::cout << "[" << bone.index << "] " << QuoteText(bone.name) << "\n";
  }

  void OnFrame(int32_t index, int32_t offset) override {
    Reach(kFrames);
    EndFrame();
    selected_ = scope_.frames.Contains(index);
    if (!selected_) return;
    if (scope_.json) {
      Json head = Json::object();
      head["index"] = index;
      head["offset"] = offset;
      std::cout << (items_++ > 0 ? ",\n" : "") << "{" << Members(head)
                << ",\"records\":[";
      records_ = 0;
      inFrame_ = true;
    } else {
      std::cout << "\nframe " << index << " (offset " << offset << ")\n";
    }
  }

  void OnRecord(int32_t, int32_t bone, const reader::Record& record) override {
    if (!selected_) return;
    const std::string* name = names_.Find(bone);
    if (!scope_.bones.empty() &&
        (name == nullptr || scope_.bones.count(*name) == 0)) {
      return;
    }
    if (scope_.json) {
      Json entry = Json::object();
      entry["bone"] = bone;
      if (name != nullptr) {
        PutText(entry, "name", *name);
      } else {
        entry["name"] = nullptr;
      }
      entry["position"] = Json::array(
          {RealJson(record[0]), RealJson(record[1]), RealJson(record[2])});
      entry["rotation"] =
          Json::array({RealJson(record[3]), RealJson(record[4]),
                       RealJson(record[5]), RealJson(record[6])});
      std::cout << (records_++ > 0 ? "," : "") << DumpJson(entry, -1);
      return;
    }
    std::cout << "  [" << bone << "] " << (name ? QuoteText(*name) : "?")
              << "  position (" << RealText(record[0]) << ", "
              << RealText(record[1]) << ", " << RealText(record[2])
              << ")  rotation (" << RealText(record[3]) << ", "
              << RealText(record[4]) << ", " << RealText(record[5]) << ", "
              << RealText(record[6]) << ")\n";
  }

  void OnIssue(const reader::Issue& issue) override { report.Add(issue); }

  // Ends the document after the walk: every part not yet printed, then
  // (JSON) whether the file is valid and its problems.
  void Finish() {
    Reach(kFrames);
    EndFrame();
    if (!scope_.json) return;
    Json tail = Json::object();
    tail["valid"] = report.valid();
    tail["issues"] = ReportJson(report);
    std::cout << "\n]," << Members(tail) << "}\n";
  }

  reader::Report report;

 private:
  // The parts of the document, in the order the file holds them.
  enum Part { kStart, kEvents, kBones, kFrames };

  // Prints the openings of every part up to `part`, closing the one before.
  void Reach(Part part) {
    while (part_ < part) {
      part_ = static_cast<Part>(part_ + 1);
      items_ = 0;
      if (part_ == kEvents) {
        PrintInfo();
        if (scope_.json) {
          std::cout << ",\"events\":[";
        } else {
          std::cout << "\nevents: " << scope_.eventCount << "\n";
          if (scope_.eventCount > 0) {
            std::cout << "  offset       value       name\n";
          }
        }
      } else if (part_ == kBones) {
        if (scope_.json) {
          std::cout << "],\"bones\":[";
        } else {
          std::cout << "\nbones: " << scope_.boneCount << "\n";
        }
      } else if (scope_.json) {
        std::cout << "],\"frames\":[\n";
      }
    }
  }

  void PrintInfo() {
    if (scope_.json) {
      Json head = Json::object();
      PutText(head, "file", scope_.file);
      head["fileSize"] = scope_.fileSize;
      PutInfo(head, hasInfo_ ? &info_ : nullptr);
      std::cout << "{" << Members(head);
      return;
    }
    std::cout << "file:       " << scope_.heading << "\n";
    if (hasInfo_) {
      std::cout << "name:       " << QuoteText(info_.name) << "\n"
                << "frames:     " << info_.frameCount << "\n"
                << "value A:    " << Hex32(info_.valueA) << "\n"
                << "value B:    " << Hex32(info_.valueB) << "\n";
    } else {
      std::cout << "name:       (unknown: INFO unreadable)\n";
    }
    std::cout << "file size:  " << scope_.fileSize << " bytes\n";
  }

  void EndFrame() {
    if (inFrame_) std::cout << "]}";
    inFrame_ = false;
  }

  const DumpScope& scope_;
  BoneNames& names_;
  bool hasInfo_ = false;
  reader::InfoFields info_;
  Part part_ = kStart;
  int64_t items_ = 0;  // printed in the current part
  bool selected_ = false;
  bool inFrame_ = false;
  int64_t records_ = 0;  // printed in the current frame
};

RunOutcome RunDump(const DumpOptions& options) {
  RunOutcome outcome;
  DumpScope scope;
  if (!options.frames.empty() &&
      !ParseFrameRange(options.frames, &scope.frames)) {
    throw CLI::ValidationError(
        "--frames", "'" + options.frames +
                        "' is not a frame range: use A:B, A:, :B or A, with "
                        "A <= B counted from 0");
  }
  Result<KinInput> input = OpenKinInput(options.file);
  if (!input) {
    PrintError(input.error().message);
    outcome.Add(input.error());
    return outcome;
  }
  const std::string label = input.value().heading;
  const std::unique_ptr<reader::FileSource>& source = input.value().source;
  BoneNames names;
  NameCollector collector(names, options.bones);
  reader::WalkOptions namesOnly;
  namesOnly.readRecords = false;
  const reader::WalkOutcome first =
      reader::WalkFile(*source, collector, namesOnly);
  if (first.readFailed) {
    PrintError(first.readError);
    outcome.Add(ErrorKind::kIo);
    return outcome;
  }
  if (const std::string* missing = collector.Missing()) {
    throw CLI::ValidationError(
        "--bones", "no bone named " + QuoteText(*missing) + " in " + label);
  }

  scope.file = options.file;
  scope.heading = label;
  scope.fileSize = first.fileSize;
  scope.eventCount = first.eventCount;
  scope.boneCount = first.boneCount;
  scope.bones.insert(options.bones.begin(), options.bones.end());
  scope.json = options.json;
  StreamPrinter printer(scope, names);
  const reader::WalkOutcome second = reader::WalkFile(*source, printer);
  printer.Finish();
  if (second.readFailed) {
    PrintError(second.readError);
    outcome.Add(ErrorKind::kIo);
    return outcome;
  }
  for (const reader::Issue& issue : printer.report.issues()) {
    PrintError(label + ": " + FormatIssue(issue));
  }
  if (printer.report.omittedCount() > 0) {
    PrintError(label + ": " + std::to_string(printer.report.omittedCount()) +
               " more problems not listed");
  }
  if (!printer.report.valid()) outcome.Add(ErrorKind::kInvalidInput);
  return outcome;
}

}  // namespace

void AddDumpCommand(CLI::App& app) {
  auto options = std::make_shared<DumpOptions>();
  CLI::App* command = app.add_subcommand(
      "dump",
      "Print a file's whole content: INFO, the events, the bone tree and "
      "each frame's positions and rotations");
  command
      ->add_option("FILE", options->file,
                   "KIN file to dump; - reads it from standard input")
      ->required();
  command
      ->add_option("--frames", options->frames,
                   "Only frames A to B (both included, counted from 0): "
                   "A:B, A:, :B or A")
      ->type_name("A:B");
  command
      ->add_option("--bones", options->bones,
                   "Only the records of these bones, by name")
      ->type_name("NAME,...")
      ->delimiter(',');
  command->add_flag("--json", options->json,
                    "Print one JSON object; every real with its 32-bit "
                    "pattern");
  command->footer(
      "Reals are printed so that they read back to the same bits; NaN shows "
      "its pattern.\n"
      "\n"
      "Examples:\n"
      "  kin dump walk.kin --frames 0:9 --bones hips,head\n"
      "  kin dump --json walk.kin > walk.json\n"
      "  kin export walk.bvh -o - | kin dump - --frames 0\n");
  command->callback([options] { FinishCommand(RunDump(*options)); });
}

}  // namespace kin::tools
