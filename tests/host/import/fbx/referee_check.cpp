#include "referee_check.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

#include "fbx_curve.h"
#include "fbx_document.h"
#include "reader/reader.h"
#include "referee_converter.h"
#include "referee_glb.h"
#include "referee_window.h"
#include "reference/fbx_scene.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"

namespace fbx_referee {
namespace {

namespace fs = std::filesystem;
using kin::reader::Animation;
constexpr int64_t kTicksPerSecond = fbx_reference::kTicksPerSecond;

// What `kin export --list` says of the file.
struct Listing {
  std::string error;
  double rate = 0;  // frames a second of its first animation
  bool statesUnit = true;
  bool statesAxes = true;
};

Listing ListFile(const std::string& input, const std::string& scratch) {
  Listing listing;
  const run_kin::KinRun run =
      run_kin::RunKin({"export", "--list", input}, scratch);
  if (run.exitCode != 0) {
    listing.error = "kin export --list " + input + " failed (exit " +
                    std::to_string(run.exitCode) + "): " + run.err;
    return listing;
  }
  const std::string header = run.out.substr(0, run.out.find('\n'));
  listing.statesUnit = header.find("unit not stated") == std::string::npos;
  listing.statesAxes = header.find("axes not stated") == std::string::npos;
  // "... 121 frames at 30 fps ...": the rate kin exports at.
  const size_t fps = run.out.find(" fps");
  const size_t at = run.out.rfind(" at ", fps);
  if (fps == std::string::npos || at == std::string::npos) {
    listing.error = "kin export --list " + input + " names no rate: " + run.out;
    return listing;
  }
  listing.rate = std::strtod(run.out.c_str() + at + 4, nullptr);
  return listing;
}

// kin's outputs for `input`, by the name stored in them, or an error.
std::map<std::string, Animation> Export(const std::string& input, int rate,
                                        const Listing& listing,
                                        const std::string& out,
                                        const std::string& scratch,
                                        std::string* error) {
  std::vector<std::string> args = {
      "export", input,    "--animation", "*", "--space", "model",
      "--axes", "gltf",   "--units",     "m", "--fps",   std::to_string(rate),
      "-o",     out + "/"};
  if (!listing.statesUnit) args.insert(args.end(), {"--source-units", "cm"});
  if (!listing.statesAxes) args.insert(args.end(), {"--source-up", "y"});
  std::map<std::string, Animation> outputs;
  const run_kin::KinRun run = run_kin::RunKin(args, scratch);
  if (run.exitCode != 0) {
    *error = "kin export " + input + " failed (exit " +
             std::to_string(run.exitCode) + "): " + run.err;
    return outputs;
  }
  for (const auto& entry : fs::directory_iterator(out)) {
    auto file = kin::reader::ReadFile(entry.path().string());
    if (!file) {
      *error = entry.path().string() + ": " + file.error().message;
      return outputs;
    }
    outputs[file.value().name] = std::move(file.value());
  }
  return outputs;
}

// Where the copy's export differs from the file's on the file's bones;
// empty when nowhere.
std::string CopyDifference(const Animation& original, const Animation& copy) {
  if (original.frames.size() != copy.frames.size()) {
    return std::to_string(copy.frames.size()) + " frames, not " +
           std::to_string(original.frames.size());
  }
  for (size_t b = 0; b < original.bones.size(); ++b) {
    size_t c = 0;
    while (c < copy.bones.size() &&
           copy.bones[c].name != original.bones[b].name)
      ++c;
    if (c == copy.bones.size()) {
      return "bone '" + original.bones[b].name + "' is missing";
    }
    for (size_t n = 0; n < original.frames.size(); ++n) {
      if (original.frames[n].records[b] != copy.frames[n].records[c]) {
        return "bone '" + original.bones[b].name + "' differs at frame " +
               std::to_string(n);
      }
    }
  }
  return "";
}

struct Expected {
  std::array<double, 3> position;
  std::array<double, 4> rotation;
};

// kin's clip against the referee's animation from sample `first` on.
fbx_export_check::Measure CompareClip(
    const Animation& kin, const RefereeScene& scene,
    const RefereeAnimation& animation, int64_t first, int frames,
    const Limits& limits, std::vector<std::string>* leftOut, int* judged) {
  fbx_export_check::Measure m;
  std::vector<int> limited;
  for (const auto& entry : limits) {
    const int node = scene.NodeNamed(entry.first);
    if (node >= 0) limited.push_back(node);
  }
  std::vector<int> match, nodes;  // per judged bone: kin's bone, the node
  std::vector<std::string> names;
  for (size_t b = 0; b < kin.bones.size(); ++b) {
    const std::string& name = kin.bones[b].name;
    const int node = scene.NodeNamed(name);
    // kin's own root bone stands at the scene's root.
    const bool root = b == 0 && name == "root" && kin.bones[b].parent < 0;
    if (node < 0 && !root) {
      m.problems.push_back("bone '" + name + "' is no node of the referee's");
      continue;
    }
    if (scene.CountNamed(name) > 1) {
      m.problems.push_back("bone '" + name +
                           "' names more than one node of the referee's");
      continue;
    }
    bool below = false;
    for (int l : limited) below = below || (node >= 0 && scene.Below(node, l));
    if (below) {
      leftOut->push_back(name);
      continue;
    }
    match.push_back(static_cast<int>(b));
    nodes.push_back(node);
    names.push_back(name);
  }
  if (static_cast<int>(kin.frames.size()) != frames) {
    m.problems.push_back(std::to_string(kin.frames.size()) + " frames, not " +
                         std::to_string(frames));
  }
  const int64_t available = static_cast<int64_t>(animation.samples) - first;
  if (first < 0 || available < frames) {
    m.problems.push_back("the referee baked " + std::to_string(available) +
                         " frames from the window's start, not " +
                         std::to_string(frames));
  }
  const int64_t compared = std::min<int64_t>(
      {static_cast<int64_t>(frames), static_cast<int64_t>(kin.frames.size()),
       first < 0 ? 0 : available});
  std::vector<std::vector<Expected>> expected;
  std::vector<std::vector<fbx_reference::Vec3>> positions;
  for (int64_t n = 0; n < compared; ++n) {
    std::vector<Expected> records;
    std::vector<fbx_reference::Vec3> p;
    for (int node : nodes) {
      const fbx_reference::Affine world =
          node < 0 ? fbx_reference::Affine()
                   : animation.world[static_cast<size_t>(first + n)][node];
      const fbx_reference::Quat q = fbx_reference::RotationOf(world);
      records.push_back(
          {fbx_reference::TranslationOf(world), {q.x, q.y, q.z, q.w}});
      p.push_back(records.back().position);
    }
    expected.push_back(std::move(records));
    positions.push_back(std::move(p));
  }
  m.figureSize = fbx_export_check::FigureSizeOf(positions);
  fbx_export_check::CompareRecords(expected, match, names, kin, &m);
  *judged = static_cast<int>(match.size());
  return m;
}

const RefereeAnimation* AnimationNamed(const RefereeScene& scene,
                                       const std::string& name) {
  for (const RefereeAnimation& a : scene.animations) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

// The rate both bake at: the file's own where the converter can, else 30.
int ChooseRate(const Listing& listing, std::vector<std::string>* notes) {
  if (listing.rate == 24 || listing.rate == 30 || listing.rate == 60) {
    return static_cast<int>(listing.rate);
  }
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", listing.rate);
  notes->push_back(std::string("the file's rate, ") + rate +
                   " a second, is none the converter bakes at: both at 30");
  return 30;
}

// A clip's window as kin exports it at `rate`: its frames, and the span
// from its start to the last of them (ticks).
struct Frames {
  int count = 1;
  std::pair<int64_t, int64_t> span;
};

Frames FramesOf(const ClipWindow& w, int rate) {
  Frames f;
  const double length = static_cast<double>(w.stop - w.start) /
                        static_cast<double>(kTicksPerSecond);
  const int64_t last =
      w.stop > w.start ? static_cast<int64_t>(std::floor(length * rate + 0.001))
                       : 0;
  f.count = static_cast<int>(last) + 1;
  f.span = {w.start, w.start + last * (kTicksPerSecond / rate)};
  return f;
}

// Everything one file's clips are judged with.
struct Run {
  int rate = 0;
  std::map<std::string, Animation> outputs, copyOutputs;
  ConverterRun converter;
  RefereeScene scene;
  std::vector<Limits> documentLimits;          // per clip
  std::optional<fbx_reference::Scene> models;  // the reference's reading
};

// The models the referee cannot judge in clip `index`.
Limits ClipLimits(const Run& run, size_t index, const ClipWindow& window,
                  const Frames& frames) {
  Limits limits;
  if (index < run.documentLimits.size()) limits = run.documentLimits[index];
  if (!run.models) return limits;
  const int64_t tick = kTicksPerSecond / run.rate;
  for (const fbx_reference::Stack& stack : run.models->stacks) {
    if (stack.name != window.name) continue;
    std::vector<double> times;
    for (int n = 0; n < frames.count; ++n) {
      times.push_back(static_cast<double>(window.start + n * tick));
    }
    for (const auto& entry : InheritanceLimits(*run.models, stack, times)) {
      limits.insert(entry);
    }
  }
  return limits;
}

ClipJudgement JudgeClip(const Run& run, size_t index, const ClipWindow& window,
                        const Frames& frames) {
  ClipJudgement c;
  c.clip = window.name;
  const int64_t tick = kTicksPerSecond / run.rate;
  if (frames.span.second <= frames.span.first) {
    c.note = "its window is empty";
    return c;
  }
  if (window.start % tick != 0) {
    c.note = "its window starts at tick " + std::to_string(window.start) +
             ", between the converter's frames at " + std::to_string(run.rate) +
             " a second";
    return c;
  }
  c.judged = true;
  const auto output = run.outputs.find(c.clip);
  const auto copied = run.copyOutputs.find(c.clip);
  const RefereeAnimation* animation = AnimationNamed(run.scene, c.clip);
  const auto baked = run.converter.baked.find(c.clip);
  if (output == run.outputs.end()) {
    c.measure.problems.push_back("kin wrote no output for the clip");
    return c;
  }
  if (animation == nullptr || baked == run.converter.baked.end()) {
    c.measure.problems.push_back("the referee baked no animation of it");
    return c;
  }
  c.limits = ClipLimits(run, index, window, frames);
  c.measure = CompareClip(output->second, run.scene, *animation,
                          window.start / tick - baked->second.first,
                          frames.count, c.limits, &c.leftOut, &c.bonesJudged);
  const std::string changed =
      copied == run.copyOutputs.end()
          ? "the clip is missing"
          : CopyDifference(output->second, copied->second);
  if (!changed.empty()) {
    c.measure.problems.push_back(
        "the copy with the window null changes kin's export: " + changed);
  }
  return c;
}

}  // namespace

FileJudgement JudgeByReferee(const std::string& input,
                             const std::string& scratch) {
  FileJudgement j;
  fs::create_directories(scratch);
  const std::string bytes = test_files::ReadAll(input);
  fbx_reference::Document document;
  try {
    document = fbx_reference::ReadDocument(bytes, input);
  } catch (const std::exception& e) {
    j.error = std::string("the tests cannot read the file: ") + e.what();
    return j;
  }
  const Listing listing = ListFile(input, scratch);
  if (!listing.error.empty()) {
    j.error = listing.error;
    return j;
  }
  Run run;
  run.rate = j.rate = ChooseRate(listing, &j.notes);
  const std::vector<ClipWindow> windows = ClipWindows(document);
  std::vector<Frames> frames;
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (const ClipWindow& w : windows) {
    frames.push_back(FramesOf(w, run.rate));
    spans.push_back(frames.back().span);
  }
  const std::string copyPath = scratch + "/windowed.fbx";
  try {
    if (WithWindowNull(bytes, document, {}) != bytes) {
      j.error = "the windowed copy does not keep the file's other bytes";
      return j;
    }
    test_files::WriteAll(copyPath, WithWindowNull(bytes, document, spans));
    run.documentLimits = DocumentLimits(document);
  } catch (const std::exception& e) {
    j.error = e.what();
    return j;
  }
  try {
    run.models = fbx_reference::ReadScene(document, input);
  } catch (const std::exception& e) {
    j.notes.push_back(
        std::string("inherit types are not checked against scales: ") +
        e.what());
  }
  fs::create_directories(scratch + "/kin");
  fs::create_directories(scratch + "/kin-copy");
  run.outputs =
      Export(input, run.rate, listing, scratch + "/kin", scratch, &j.error);
  if (!j.error.empty()) return j;
  run.copyOutputs = Export(copyPath, run.rate, listing, scratch + "/kin-copy",
                           scratch, &j.error);
  if (!j.error.empty()) return j;
  run.converter =
      RunConverter(copyPath, run.rate, scratch + "/referee", scratch);
  if (!run.converter.ok) {
    j.error = run.converter.message;
    return j;
  }
  try {
    run.scene = ReadRefereeGlb(run.converter.glb);
  } catch (const std::exception& e) {
    j.error = e.what();
    return j;
  }
  for (size_t i = 0; i < windows.size(); ++i) {
    j.clips.push_back(JudgeClip(run, i, windows[i], frames[i]));
  }
  return j;
}

}  // namespace fbx_referee
