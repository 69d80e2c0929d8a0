/*
 * Works out the axes and unit a clip is read in and written to. The source's axes come, in this
 * order, from the file, from `options.sourceUp`, or from the skeleton's up when the guess is sure;
 * otherwise Y up right-handed is assumed. Its unit comes from the file, else from
 * `options.sourceUnitMetres`. `ChooseOutputAxes` derives the target axes and unit from the
 * options, refuses changes that need an up that was only assumed, and builds the basis change and
 * a one-line description. The guess the other functions take is the one `GuessSourceUp` returns,
 * which is empty when the file states its axes.
 */
#include "host/job/output_axes.h"

#include <cstdio>

#include "host/pose/skeleton_layout.h"
#include "host/pose/skeleton_up.h"

namespace kin::host {
namespace {

std::string UnitText(const std::optional<double>& metres) {
  return metres ? DescribeUnit(*metres) : std::string("unit unknown");
}

UpOrigin OriginOf(const SourceScene& scene, const ExportOptions& options,
                  const UpGuess& guess) {
  // Takes the same order as `SourceAxes`, so the origin always names the source of the axes
  // actually chosen.
  if (scene.axes) return UpOrigin::kFile;
  if (options.sourceUp) return UpOrigin::kGiven;
  return guess.sure ? UpOrigin::kInferred : UpOrigin::kAssumed;
}

// Why nothing says the source's up: the skeleton's doubt.
std::string UnknownUp(const UpGuess& guess) {
  // An empty doubt stands for a scene with no skeleton.
  return "the file states no axes, and the skeleton does not show its up (" +
         (guess.doubt.empty() ? std::string("no skeleton") : guess.doubt) + ")";
}

// "+Z up (inferred), right-handed": `axes` with where its up comes from.
std::string DescribeSource(const Axes& axes, UpOrigin origin) {
  std::string text = Describe(axes);
  const char* mark = origin == UpOrigin::kInferred  ? " (inferred)"
                     : origin == UpOrigin::kAssumed ? " (assumed)"
                                                    : "";
  // The mark goes right after " up": "+Z up, right-handed" becomes "+Z up (inferred),
  // right-handed"; the file's or a given up gets no mark.
  const size_t up = text.find(" up");
  if (*mark != '\0' && up != std::string::npos) {
    text.insert(up + 3, mark);
  }
  return text;
}

}  // namespace

UpGuess GuessSourceUp(const SourceScene& scene) {
  if (scene.axes) return {};
  std::vector<std::string> ignored;
  // The layout's warnings are dropped here; a layout that cannot be built gives an empty guess.
  const Result<SkeletonLayout> layout = BuildSkeletonLayout(scene, &ignored);
  if (!layout) return {};
  return InferSkeletonUp(scene, layout.value());
}

Axes SourceAxes(const SourceScene& scene, const ExportOptions& options,
                const UpGuess& guess) {
  if (scene.axes) return *scene.axes;
  // An up given on the command line is taken as right-handed.
  if (options.sourceUp) return AxesOf(*options.sourceUp, true);
  if (guess.sure) return RightHandedWithUp(guess.up);
  return YUpRightHanded();
}

std::optional<double> SourceUnit(const SourceScene& scene,
                                 const ExportOptions& options) {
  // A unit the file states wins over `options.sourceUnitMetres`.
  if (scene.unitMetres) return scene.unitMetres;
  return options.sourceUnitMetres;
}

std::string DescribeStatedAxes(const SourceScene& scene, const UpGuess& guess) {
  std::string axes;
  if (scene.axes) {
    axes = Describe(*scene.axes);
  } else if (guess.sure) {
    axes = "axes not stated: up " + AxisText(guess.up) +
           ", inferred from the skeleton (--source-up to override)";
  } else {
    axes = "axes not stated, and the skeleton does not show its up (" +
           (guess.doubt.empty() ? std::string("no skeleton") : guess.doubt) +
           "): --source-up to say it";
  }
  return axes + "; " +
         (scene.unitMetres ? "unit " + DescribeUnit(*scene.unitMetres)
                           : std::string("unit not stated"));
}

Result<OutputAxes> ChooseOutputAxes(const SourceScene& scene,
                                    const ExportOptions& options,
                                    const UpGuess& guess) {
  OutputAxes out;
  out.source = SourceAxes(scene, options, guess);
  out.upOrigin = OriginOf(scene, options, guess);
  if (out.upOrigin == UpOrigin::kAssumed) out.upDoubt = UnknownUp(guess);
  out.sourceUnit = SourceUnit(scene, options);
  // Without a change of axes the target is the source, so the basis change is only the scale.
  out.target = out.source;
  if (options.up || options.rightHanded) {
    if (out.upOrigin == UpOrigin::kAssumed) {
      return UsageError(
          "a change of axes (--up, --handedness, --axes) needs "
          "the source's up: " +
          out.upDoubt + "; say it with --source-up y|z");
    }
    // Only +Z up keeps Z; every other source up (-Z, or a Y or X axis) falls back to Y.
    const int sourceUp =
        out.source.up.axis == 2 && out.source.up.sign > 0 ? 2 : 1;
    // An option left unset keeps the source's up or handedness.
    out.target =
        AxesOf(options.up.value_or(sourceUp),
               options.rightHanded.value_or(IsRightHanded(out.source)));
  }
  if (options.inPlace && out.upOrigin == UpOrigin::kAssumed) {
    return UsageError("--in-place needs the source's up: " + out.upDoubt +
                      "; say it with --source-up y|z");
  }
  double scale = 1;
  out.targetUnit = out.sourceUnit;
  if (options.unitMetres) {
    if (!out.sourceUnit) {
      return UsageError(
          "--units: the file states no unit of its own; say it with "
          "--source-units, or scale with --scale");
    }
    // `unitMetres` wins over `scale` when both are set; e.g. a source in centimetres (0.01)
    // written in metres (1) scales by 0.01 / 1 = 0.01.
    scale = *out.sourceUnit / *options.unitMetres;
    out.targetUnit = options.unitMetres;
  } else if (options.scale) {
    scale = *options.scale;
    // The target unit follows the scale: metres scaled by 100 give 1 / 100 = 0.01 m.
    if (out.sourceUnit) out.targetUnit = *out.sourceUnit / scale;
  }
  out.change = BasisChange(out.source, out.target, scale);

  out.description = DescribeSource(out.source, out.upOrigin) + ", " +
                    UnitText(out.sourceUnit);
  // The target part is added only when the change does something; otherwise the description names
  // the source alone.
  if (!out.change.IsIdentity()) {
    std::string target = Describe(out.target);
    if (IsRightHanded(out.source) != IsRightHanded(out.target)) {
      // A change of handedness mirrors one axis: Y when the target's up is Z, Z otherwise.
      target += out.target.up.axis == 2 ? " (Y mirrored)" : " (Z mirrored)";
    }
    std::string unit = UnitText(out.targetUnit);
    if (options.scale) {
      char factor[32];
      std::snprintf(factor, sizeof factor, "%g", scale);
      unit += std::string(" (scaled by ") + factor + ")";
    }
    out.description += " -> " + target + ", " + unit;
  }
  return out;
}

}  // namespace kin::host
