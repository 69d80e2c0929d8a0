// libFuzzer target for the exporter host's own code after the import: the
// fuzz bytes describe a scene (nodes, skin joints, animations and their keys,
// with any names, times and values; nodes made of transform parts, curves
// with any interpolation, handles, extrapolation and cycle count, layers
// with any weight and blend mode) and the export settings, and the real
// export job runs on it: the animation choice, the bone layout, the
// sampling, the scene objects and the call into the real plug-in. Built
// with -DKIN_FUZZ=ON and clang++.
//
// Every scene must end in a complete file that the reader accepts, with the
// bones and frames the job reported, or in an error of the input's or the
// settings' kind; never a plug-in failure, an exception, a crash or a
// sanitizer report.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "host/job/animation_choice.h"
#include "host/job/export_job.h"
#include "host/job/plugin_loader.h"
#include "host/source/importer.h"
#include "reader/reader.h"

namespace {

using namespace kin::host;

// Serves the one scene it was given, whatever the path.
class FixedImporter : public Importer {
 public:
  kin::Result<SourceScene> Import(const std::string&) const override {
    return scene;
  }
  SourceScene scene;
};

// A double that is mostly an ordinary time or coordinate, sometimes one at
// the edges: NaN, infinities, huge, tiny, negative.
double Number(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      return std::numeric_limits<double>::quiet_NaN();
    case 1:
      return in.ConsumeBool() ? std::numeric_limits<double>::infinity()
                              : -std::numeric_limits<double>::infinity();
    case 2:
      return in.ConsumeFloatingPoint<double>();
    default:
      return in.ConsumeFloatingPointInRange<double>(-4, 4);
  }
}

// Names that the host treats apart: empty, shared, helper nodes, names the
// importer made up; else a few bytes of anything.
std::string Name(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      return "";
    case 1:
      return "bone";
    case 2:
      return "Armature_$AssimpFbx$_Rotation";
    case 3:
      return "nodes[" + std::to_string(in.ConsumeIntegral<uint8_t>()) + "]";
    default:
      return in.ConsumeRandomLengthString(12);
  }
}

Vec3 Vector(FuzzedDataProvider& in) {
  return {Number(in), Number(in), Number(in)};
}

Quat Rotation(FuzzedDataProvider& in) {
  return {Number(in), Number(in), Number(in), Number(in)};
}

// A cycle count: for ever, none, a few, or the extremes.
int32_t Cycles(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      return -1;
    case 1:
      return 0;
    case 2:
      return std::numeric_limits<int32_t>::max();
    case 3:
      return std::numeric_limits<int32_t>::min();
    default:
      return in.ConsumeIntegralInRange<int32_t>(-2, 4);
  }
}

// A curve: mostly keys in time order with small steps, now and then any
// time at all; every interpolation and extrapolation, one value past the
// last of each kind too (as a broken importer might hand over).
ScalarCurve Curve(FuzzedDataProvider& in) {
  ScalarCurve curve;
  const int keys = in.ConsumeIntegralInRange<int>(0, 6);
  double time = in.ConsumeFloatingPointInRange<double>(-2, 2);
  for (int k = 0; k < keys; ++k) {
    CurveKey key;
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
      key.time = Number(in);
    } else {
      time += in.ConsumeBool() ? 0.0 : in.ConsumeFloatingPointInRange(0.0, 1.0);
      key.time = time;
    }
    key.value = Number(in);
    key.interpolation =
        static_cast<CurveInterpolation>(in.ConsumeIntegralInRange<int>(0, 4));
    key.leftTime = key.time - Number(in);
    key.leftValue = Number(in);
    key.rightTime = key.time + Number(in);
    key.rightValue = Number(in);
    curve.keys.push_back(key);
  }
  curve.before = {
      static_cast<Extrapolation>(in.ConsumeIntegralInRange<int>(0, 5)),
      Cycles(in)};
  curve.after = {
      static_cast<Extrapolation>(in.ConsumeIntegralInRange<int>(0, 5)),
      Cycles(in)};
  return curve;
}

// Properties and the parts that take them, of every kind (a matrix, a
// look-at and a skew over several properties), some naming no property or
// running past the last.
void AddParts(FuzzedDataProvider& in, SourceNode* node) {
  const int properties = in.ConsumeIntegralInRange<int>(0, 8);
  for (int i = 0; i < properties; ++i) {
    node->properties.push_back({Name(in), Vector(in)});
  }
  const int parts = in.ConsumeIntegralInRange<int>(1, 7);
  for (int i = 0; i < parts; ++i) {
    TransformPart part;
    part.kind = static_cast<TransformPart::Kind>(in.ConsumeIntegralInRange<int>(
        0, static_cast<int>(TransformPart::Kind::kSkew)));
    const bool strange = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    part.property = strange || properties == 0
                        ? in.ConsumeIntegralInRange<int>(-1, properties)
                        : in.ConsumeIntegralInRange<int>(0, properties - 1);
    part.order = static_cast<EulerOrder>(in.ConsumeIntegralInRange<int>(0, 6));
    part.inverse = in.ConsumeBool();
    node->parts.push_back(part);
  }
}

// The curve sets of a channel on a node with `properties`, now and then
// one naming no property or layer.
void AddCurves(FuzzedDataProvider& in, int properties, int layers,
               SourceChannel* channel) {
  const int sets = in.ConsumeIntegralInRange<int>(1, 4);
  SharedCurve last;
  for (int i = 0; i < sets; ++i) {
    PropertyCurves set;
    const bool strange = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    set.property = strange || properties == 0
                       ? in.ConsumeIntegralInRange<int>(-1, properties)
                       : in.ConsumeIntegralInRange<int>(0, properties - 1);
    set.layer = strange ? in.ConsumeIntegralInRange<int>(-1, layers)
                        : in.ConsumeIntegralInRange<int>(
                              0, layers > 0 ? layers - 1 : 0);
    set.value = Vector(in);
    for (SharedCurve& curve : set.curves) {
      if (!in.ConsumeBool()) continue;
      // Now and then the curve made last, shared, as a file that names one
      // curve in many layers gives it.
      if (last != nullptr && in.ConsumeBool()) {
        curve = last;
      } else {
        curve = last = std::make_shared<const ScalarCurve>(Curve(in));
      }
    }
    channel->curves.push_back(set);
  }
}

SourceLayer Layer(FuzzedDataProvider& in) {
  SourceLayer layer;
  layer.name = Name(in);
  layer.weight = in.ConsumeBool() ? 1.0 : Number(in);
  if (in.ConsumeBool()) {
    layer.weightCurve = std::make_shared<const ScalarCurve>(Curve(in));
  }
  layer.blend = static_cast<LayerBlend>(in.ConsumeIntegralInRange<int>(0, 3));
  layer.rotation =
      static_cast<RotationAccumulation>(in.ConsumeIntegralInRange<int>(0, 2));
  layer.scale =
      static_cast<ScaleAccumulation>(in.ConsumeIntegralInRange<int>(0, 2));
  return layer;
}

SourceScene Scene(FuzzedDataProvider& in) {
  SourceScene scene;
  const int nodes = in.ConsumeIntegralInRange<int>(0, 40);
  for (int i = 0; i < nodes; ++i) {
    SourceNode node;
    node.name = Name(in);
    // Parents come first; now and then an order the host must refuse.
    node.parent = in.ConsumeIntegralInRange<int>(-1, i - 1);
    if (in.ConsumeIntegralInRange<int>(0, 31) == 0) {
      node.parent = in.ConsumeIntegralInRange<int>(-1, nodes - 1);
    }
    node.position = Vector(in);
    node.rotation = in.ConsumeBool() ? Quat{} : Rotation(in);
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) node.scale = Vector(in);
    node.generatedName = in.ConsumeBool();
    if (in.ConsumeBool()) AddParts(in, &node);
    scene.nodes.push_back(node);
  }
  if (nodes > 0) {
    const int joints = in.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < joints; ++i) {
      scene.skinJoints.push_back(in.ConsumeIntegralInRange<int>(0, nodes - 1));
    }
  }
  const int animations = in.ConsumeIntegralInRange<int>(0, 3);
  for (int a = 0; a < animations; ++a) {
    SourceAnimation animation;
    animation.name = Name(in);
    animation.durationSeconds = Number(in);
    animation.ticksPerSecond = Number(in);
    const int layers = in.ConsumeIntegralInRange<int>(0, 3);
    for (int l = 0; l < layers; ++l) animation.layers.push_back(Layer(in));
    const int channels = nodes > 0 ? in.ConsumeIntegralInRange<int>(0, 12) : 0;
    for (int c = 0; c < channels; ++c) {
      SourceChannel channel;
      channel.node = in.ConsumeIntegralInRange<int>(0, nodes - 1);
      const int keys = in.ConsumeIntegralInRange<int>(0, 6);
      for (int k = 0; k < keys; ++k) {
        switch (in.ConsumeIntegralInRange<int>(0, 2)) {
          case 0:
            channel.positions.push_back({Number(in), Vector(in)});
            break;
          case 1:
            channel.rotations.push_back({Number(in), Rotation(in)});
            break;
          default:
            channel.scales.push_back({Number(in), Vector(in)});
        }
      }
      // Curves for a node made of parts; now and then for one that is not.
      const SourceNode& driven = scene.nodes[channel.node];
      if (!driven.parts.empty() || in.ConsumeIntegralInRange<int>(0, 7) == 0) {
        AddCurves(in, static_cast<int>(driven.properties.size()), layers,
                  &channel);
      }
      animation.channels.push_back(channel);
    }
    scene.animations.push_back(animation);
  }
  if (in.ConsumeBool()) {
    scene.frameRate = in.ConsumeFloatingPointInRange<double>(1, 240);
  }
  return scene;
}

// The settings: a range and a rate that keep each run to a few hundred
// frames, an animation picked by name or number, events, either space.
ExportOptions Options(FuzzedDataProvider& in, const SourceScene& scene) {
  ExportOptions options;
  if (in.ConsumeBool()) {
    options.fps =
        in.ConsumeFloatingPointInRange<double>(1e-3, kin::kMaxFrameRate);
  }
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      options.animation = std::to_string(in.ConsumeIntegralInRange<int>(0, 4));
      break;
    case 1:
      options.animation = Name(in);
      break;
    default:
      break;
  }
  const int events = in.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < events; ++i) {
    options.events.push_back({in.ConsumeIntegral<int32_t>(),
                              in.ConsumeIntegral<uint32_t>(), Name(in)});
  }
  options.space = in.ConsumeBool() ? Space::kModel : Space::kParent;
  if (in.ConsumeBool()) options.name = Name(in);
  // The whole animation when it is short at this rate, else a range.
  const int chosen = [&] {
    const kin::Result<int> index = SelectAnimation(scene, options.animation);
    return index ? index.value() : -1;
  }();
  const double fps =
      options.fps ? *options.fps : scene.frameRate.value_or(kDefaultFrameRate);
  const bool shortEnough =
      chosen >= 0 && AnimationSeconds(scene.animations[chosen]) * fps < 300;
  if (!shortEnough || in.ConsumeBool()) {
    // Near frame 0, where the quaternion signs are walked from frame 0 to
    // the range (a walk of up to 2^24 poses is a few seconds' work in a
    // release build, but far more here, and curves that repeat for ever
    // make every walk that long); or so far out that no walk is made.
    const int32_t first =
        in.ConsumeBool()
            ? in.ConsumeIntegralInRange<int32_t>(-4096, 4096)
            : (in.ConsumeBool() ? 1 : -1) *
                  in.ConsumeIntegralInRange<int32_t>(
                      int32_t{1} << 24, std::numeric_limits<int32_t>::max());
    const int32_t length = in.ConsumeIntegralInRange<int32_t>(0, 300);
    if (first <= std::numeric_limits<int32_t>::max() - 1 - length) {
      options.range = FrameRange{first, first + length};
    } else {
      options.range = FrameRange{0, length};
    }
  }
  return options;
}

// The plug-in, loaded once, and the files of the runs, in a directory
// removed at the end.
struct Setup {
  ~Setup() {
    std::error_code ignored;
    if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
  }
  std::unique_ptr<Plugin> plugin;
  std::string directory;
  std::string input;  // a stand-in: the job checks it is a regular file
  std::string output;
};

Setup& TheSetup() {
  static Setup setup;
  if (setup.plugin) return setup;
  kin::Result<std::unique_ptr<Plugin>> loaded =
      Plugin::Load(KIN_FUZZ_PLUGIN_PATH);
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.error().message.c_str());
    std::abort();
  }
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kin-host-fuzz-XXXXXX")
          .string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  setup.directory = pattern;
  setup.input = setup.directory + "/scene.fbx";
  setup.output = setup.directory + "/scene.kin";  // where the job writes
  std::FILE* input = std::fopen(setup.input.c_str(), "w");
  if (input == nullptr) std::abort();
  std::fclose(input);
  setup.plugin = std::move(loaded).value();
  return setup;
}

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "host invariant broken: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = TheSetup();
  FuzzedDataProvider in(data, size);
  FixedImporter importer;
  importer.scene = Scene(in);
  const ExportOptions options = Options(in, importer.scene);
  std::remove(setup.output.c_str());
  std::atomic<int64_t> posed{0}, total{0};
  std::atomic<int> stage{kImporting};
  const JobContext context{&importer, setup.plugin.get(), &posed, &total,
                           &stage};
  const JobResult result = RunExportJob(
      options, setup.input, JobOutputs{"scene.kin", false, setup.directory, ""},
      context);
  if (!result.status) {
    const kin::ErrorKind kind = result.status.error().kind;
    if (kind != kin::ErrorKind::kInvalidInput &&
        kind != kin::ErrorKind::kUsage) {
      Broken("a scene failed as something other than input or settings: " +
             result.status.error().message);
    }
    return 0;
  }
  if (result.outputs.size() != 1) Broken("one output, one report");
  const kin::Result<kin::reader::Animation> read =
      kin::reader::ReadFile(setup.output);
  if (!read) Broken("the file does not read back: " + read.error().message);
  const kin::reader::Animation& file = read.value();
  const JobOutput& output = result.outputs.front();
  if (static_cast<int64_t>(file.frames.size()) != output.frames ||
      file.frameCount != output.frames) {
    Broken("the file has " + std::to_string(file.frames.size()) +
           " frames, the job reported " + std::to_string(output.frames));
  }
  if (static_cast<int>(file.bones.size()) != output.bones) {
    Broken("the file has " + std::to_string(file.bones.size()) +
           " bones, the job reported " + std::to_string(output.bones));
  }
  if (posed.load() != output.frames || total.load() != output.frames) {
    Broken("the counters say " + std::to_string(posed.load()) + " of " +
           std::to_string(total.load()) + " frames posed");
  }
  return 0;
}
