/*
 * Declares every setting of an export run once, as a table built by chained `Setting` calls, and
 * turns given values into `ExportOptions`. Each declaration carries an `Apply` that parses a
 * value's text and writes it into a member. `Store`, `Append` and `AppendAll` build that `Apply`
 * from a member pointer and a parser, while `ApplyAxes`, `ApplyScale`, `ApplyName` and `ApplyClip`
 * also check members that earlier settings have set. `ParseExportOptions` rejects unknown or
 * repeated names, then walks the table in declaration order, applying each default before that
 * setting's given values. `JobSettingsText` goes the other way, writing the job-level values that
 * were given back out as command-line words.
 */
#include "host/job/export_settings.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/nearest_word.h"
#include "host/base/axes.h"

namespace kin::host {
namespace {

using Apply = std::function<Status(const std::string&, ExportOptions*)>;

// A plain function pointer, so a parser must be a free function such as `ParseWord`; a capturing
// lambda does not convert to it.
template <typename T>
using Parser = Result<T> (*)(const std::string&);

// Parses with `parse` and stores the value in `member` (a plain or an
// optional member).
template <typename Member, typename T>
Apply Store(Member ExportOptions::*member, Parser<T> parse) {
  // The member pointer and the parser are captured by value, so the returned `Apply` is
  // self-contained and can live in the static settings table.
  return [member, parse](const std::string& text,
                         ExportOptions* options) -> Status {
    Result<T> value = parse(text);
    // On a parse failure the member is left as it was and the parser's error is passed on
    // unchanged.
    if (!value) return std::move(value).error();
    // Assignment works for a plain member and for an optional one alike. It replaces what was
    // there before, which is how a given value overwrites the default applied just before it.
    options->*member = std::move(value).value();
    return {};
  };
}

// Parses with `parse` and appends the value to `member`.
template <typename T>
Apply Append(std::vector<T> ExportOptions::*member, Parser<T> parse) {
  // Each call adds one element, so a repeatable setting given three times grows the vector by
  // three, in the order the values were applied.
  return [member, parse](const std::string& text,
                         ExportOptions* options) -> Status {
    Result<T> value = parse(text);
    if (!value) return std::move(value).error();
    (options->*member).push_back(std::move(value).value());
    return {};
  };
}

// Parses with `parse` and appends every value it gives to `member`.
template <typename T>
Apply AppendAll(std::vector<T> ExportOptions::*member,
                Parser<std::vector<T>> parse) {
  // Every value the parser yields is appended. Because `event` is declared before `events`, values
  // from `--event` come before those read from the file.
  return [member, parse](const std::string& text,
                         ExportOptions* options) -> Status {
    Result<std::vector<T>> values = parse(text);
    if (!values) return std::move(values).error();
    for (T& value : values.value()) {
      (options->*member).push_back(std::move(value));
    }
    return {};
  };
}

// --axes: a common target's up axis and handedness, which must agree with
// --up and --handedness where those are given too. A name is taken without
// regard to case ("Unity").
Status ApplyAxes(const std::string& text, ExportOptions* options) {
  // One row of the table below: the target's name as matched, and what it sets `up` and
  // `rightHanded` to.
  struct Target {
    const char* name;
    int up;
    bool rightHanded;
  };
  // `up` uses the header's encoding, 1 for +Y and 2 for +Z. For example, unity is +Y up and
  // left-handed.
  static const Target kTargets[] = {{"gltf", 1, true},
                                    {"blender", 2, true},
                                    {"unity", 1, false},
                                    {"unreal", 2, false}};
  for (const Target& target : kTargets) {
    // Rows that do not match are skipped. The first match applies, and the function returns from
    // inside the loop.
    if (!EqualIgnoringCase(text, target.name)) continue;
    // `up` and `handedness` are declared before `axes`, so they are already applied here. With
    // --up z --axes unity, `*up` is 2 and the row's up is 1, so the run is refused. With --up y
    // --axes unity, they agree and the run passes.
    if ((options->up && *options->up != target.up) ||
        (options->rightHanded && *options->rightHanded != target.rightHanded)) {
      return UsageError("'" + text + "' disagrees with --up or --handedness");
    }
    options->up = target.up;
    options->rightHanded = target.rightHanded;
    return {};
  }
  // This is reached only when no row matched. The row names are collected so the message can list
  // them and suggest the closest one.
  std::vector<std::string> names;
  for (const Target& target : kTargets) names.push_back(target.name);
  const std::string nearest = NearestWord(text, names);
  // When `NearestWord` offers no suggestion (an empty result), the message lists only the choices.
  // Otherwise a "did you mean" comes before the list.
  return UsageError("'" + text + "' is not a target" +
                    (nearest.empty()
                         ? std::string(": expected ")
                         : "; did you mean '" + nearest + "'? Expected ") +
                    QuotedChoices(names));
}

// --scale, which replaces --units.
Status ApplyScale(const std::string& text, ExportOptions* options) {
  // `units` is declared before `scale`, so any --units has already set `unitMetres` by the time
  // this runs, whatever order the command line gave them in.
  if (options->unitMetres)
    return UsageError("give --units or --scale, not both");
  Result<double> scale = ParseScale(text);
  if (!scale) return std::move(scale).error();
  options->scale = scale.value();
  return {};
}

// --name, which names one output.
Status ApplyName(const std::string& text, ExportOptions* options) {
  // `animation` is applied before `name`. A glob such as 'Walk*' makes `IsAnimationPattern` true,
  // and --name is then refused because each matched clip names its own output.
  if (IsAnimationPattern(options->animation)) {
    return UsageError("--animation '" + options->animation +
                      "' may give several outputs, each named after its "
                      "clip: give no --name");
  }
  options->name = text;
  return {};
}

// --clip, which cuts the animation instead of --range and names each cut.
Status ApplyClip(const std::string& text, ExportOptions* options) {
  // Both `range` and `name` are declared before `clip` and have been applied already. This check
  // therefore catches either one given alongside any --clip.
  if (options->range) return UsageError("give --clip or --range, not both");
  if (options->name) {
    return UsageError("each clip is stored under its own NAME: give no --name");
  }
  Result<ClipCut> clip = ParseClip(text);
  if (!clip) return std::move(clip).error();
  // Each --clip appends one cut. Checks across several cuts, such as duplicate names, are not made
  // here.
  options->clips.push_back(std::move(clip).value());
  return {};
}

// A declaration with each part it gives named: a setting takes no value
// (a switch), has no alias, no default and no trait, takes one value and
// replaces no other unless its declaration says so.
class Setting {
 public:
  // A builder: every method below sets one part and returns `*this`, so a declaration reads as one
  // chained expression.
  explicit Setting(std::string name) : name_(std::move(name)) {}

  Setting& Alias(char alias) {
    alias_ = alias;
    return *this;
  }
  Setting& Value(std::string form) {
    valueForm_ = std::move(form);
    return *this;
  }
  Setting& Default(std::string value) {
    defaultValue_ = std::move(value);
    return *this;
  }
  Setting& Help(std::string help) {
    help_ = std::move(help);
    return *this;
  }
  Setting& Repeatable() {
    repeatable_ = true;
    return *this;
  }
  Setting& Applies(Apply apply) {
    apply_ = std::move(apply);
    return *this;
  }
  Setting& Traits(unsigned traits) {
    traits_ = traits;
    return *this;
  }
  Setting& Replaces(std::vector<std::string> names) {
    replaces_ = std::move(names);
    return *this;
  }

  // Converts implicitly, which lets each chained `Setting` in `Declare` become an element of the
  // returned vector. The parts are passed positionally to `ExportSetting`'s constructor.
  operator ExportSetting() const {
    return ExportSetting(name_, alias_, valueForm_, defaultValue_, help_,
                         repeatable_, apply_, traits_, replaces_);
  }

 private:
  std::string name_;
  // 0 means there is no one-letter alias.
  char alias_ = 0;
  // Left empty, the setting takes no value, following the class comment above.
  std::string valueForm_;
  // An empty default is never applied (see `ParseExportOptions`), so a setting cannot declare the
  // empty text as its default.
  std::string defaultValue_;
  std::string help_;
  bool repeatable_ = false;
  Apply apply_;
  // A bit set of the `k...` traits, tested by `Has` in `JobSettingsText`.
  unsigned traits_ = 0;
  // Long names of other settings this one stands in place of.
  std::vector<std::string> replaces_;
};

// The order of this list is the order in which values are applied. `ApplyName`, `ApplyClip`,
// `ApplyScale` and `ApplyAxes` rely on `animation`, `range`, `name`, `units`, `up` and
// `handedness` coming before them. Moving a declaration can silently drop a conflict check.
std::vector<ExportSetting> Declare() {
  using O = ExportOptions;
  // Only `space` ("parent") and `timeout` ("10m") declare defaults. These are parsed by their own
  // parsers on every run, so "10m" becomes 600 seconds, the same as `ExportOptions`' own initial
  // value.
  return {
      Setting("input")
          .Value("PATH")
          .Help("An animation file to convert, or a folder: every "
                "animation file under it, its tree kept under an output "
                "directory; in a manifest, a path or a list of them, where "
                "a glob such as 'chars/*.fbx' names every file it matches")
          .Repeatable()
          .Applies(Append(&O::inputs, ParseText))
          .Traits(kPath | kPositional),
      Setting("output")
          .Alias('o')
          .Value("PATH")
          .Help("Output file (one output) or directory (made when it ends "
                "with '/'); on the command line, - writes the one output "
                "to standard output; default: the current directory, each "
                "output named after its input (walk.bvh -> walk.kin)")
          .Applies(Store(&O::output, ParseText))
          .Traits(kPath),
      Setting("list")
          .Help("List each file's animations (duration, rate, channels) "
                "and export nothing")
          .Applies(Store(&O::list, ParseSwitch))
          .Traits(kWholeRun),
      Setting("dry-run")
          .Help("Import every input and print the outputs the run would "
                "write, with the settings of each; write nothing")
          .Applies(Store(&O::dryRun, ParseSwitch))
          .Traits(kWholeRun),
      Setting("skip-existing")
          .Help("Skip each input whose every output exists already, "
                "without reading it, and count it in the summary: a run "
                "stopped or failed halfway finishes the rest when given "
                "again. An output only ever appears whole (it is renamed "
                "into place when finished), so one that exists is "
                "finished. An input exported by --animation without --clip "
                "is read (imported, not exported) to learn its outputs' "
                "names")
          .Applies(Store(&O::skipExisting, ParseSwitch))
          .Traits(kWholeRun),
      Setting("animation")
          .Value("NAME|INDEX|PATTERN")
          .Help("The animation to export, by name or index; a glob ('*', "
                "'Walk*') exports every animation it matches, each to "
                "<stem>_<clip>.kin; default: the first")
          .Applies(Store(&O::animation, ParseText))
          .Traits(kText | kNumber),
      Setting("fps")
          .Value("N")
          .Help("Frames per second; default: the file's own rate where it "
                "keys by frame (BVH, FBX, MD5, Blitz3D, DirectX up to 240 "
                "ticks a second; IQM: each animation's own), for glTF and "
                "COLLADA the rate its keys are spaced at (10 to 240 fps), "
                "else 30")
          .Applies(Store(&O::fps, ParseFrameRate))
          .Traits(kNumber),
      Setting("range")
          .Value("A:B")
          .Help("Frames A to B, both included; default: the whole "
                "animation, to its last frame at or before its end")
          .Applies(Store(&O::range, ParseRange))
          .Replaces({"clip"}),
      Setting("name")
          .Value("TEXT")
          .Help("The name stored in the file; default: the animation's, "
                "else the file's stem")
          .Applies(ApplyName)
          .Replaces({"clip"}),
      Setting("clip")
          .Value("NAME=A:B")
          .Help("Cut frames A to B (both included, from the animation's "
                "frame 0) of the animation into <stem>_<NAME>.kin, stored "
                "as NAME (repeatable)")
          .Repeatable()
          .Applies(ApplyClip)
          .Replaces({"range", "name"}),
      Setting("event")
          .Value("FRAME:NAME[:VALUE]")
          .Help("An event on an absolute frame (repeatable); without "
                "--event and --events: the animation's own (a glTF written "
                "by kin convert)")
          .Repeatable()
          .Applies(Append(&O::events, ParseEvent)),
      Setting("events")
          .Value("FILE.json")
          .Help("Events from a JSON file: [{\"frame\": 10, \"name\": "
                "\"step\", \"value\": 1}, ...]")
          .Applies(AppendAll(&O::events, ReadEventsFile))
          .Traits(kPath),
      Setting("value-a")
          .Value("N")
          .Help("The first opaque word, decimal or 0x hex; default: the "
                "animation's own (a glTF written by kin convert), else 0")
          .Applies(Store(&O::valueA, ParseWord))
          .Traits(kText | kNumber),
      Setting("value-b")
          .Value("N")
          .Help("The second opaque word, decimal or 0x hex; default: the "
                "animation's own (a glTF written by kin convert), else 0")
          .Applies(Store(&O::valueB, ParseWord))
          .Traits(kText | kNumber),
      Setting("space")
          .Value("parent|model")
          .Default("parent")
          .Help("Bone transforms relative to the parent bone or to the "
                "scene root")
          .Applies(Store(&O::space, ParseSpace)),
      Setting("up")
          .Value("y|z")
          .Help("The output's up axis (a change of basis of every record); "
                "default: the source's")
          .Applies(Store(&O::up, ParseUpAxis))
          .Replaces({"axes"}),
      Setting("handedness")
          .Value("right|left")
          .Help("The output's handedness; a change mirrors the depth axis "
                "(Z when +Y is up, Y when +Z is); default: the source's")
          .Applies(Store(&O::rightHanded, ParseHandedness))
          .Replaces({"axes"}),
      Setting("axes")
          .Value("gltf|blender|unity|unreal")
          .Help("Up axis and handedness of a common target: gltf +Y up "
                "right-handed, blender +Z up right-handed, unity +Y up "
                "left-handed (Z mirrored), unreal +Z up left-handed (Y "
                "mirrored)")
          .Applies(ApplyAxes)
          .Replaces({"up", "handedness"}),
      Setting("units")
          .Value("m|cm|mm|in|ft")
          .Help("The output's unit: positions scaled from the source's "
                "own, which the file must state (or --source-units); "
                "default: the source's")
          .Applies(Store(&O::unitMetres, ParseUnit))
          .Replaces({"scale"}),
      Setting("scale")
          .Value("F")
          .Help("Multiply every position by F, instead of --units")
          .Applies(ApplyScale)
          .Traits(kNumber)
          .Replaces({"units"}),
      Setting("source-up")
          .Value("y|z")
          .Help("The up axis of files that state none (BVH, IQM); default: "
                "the one the skeleton shows, else +Y, assumed")
          .Applies(Store(&O::sourceUp, ParseUpAxis)),
      Setting("source-units")
          .Value("m|cm|mm|in|ft")
          .Help("The unit of files that state none (BVH); default: unknown")
          .Applies(Store(&O::sourceUnitMetres, ParseUnit)),
      Setting("in-place")
          .Help("Remove the root bone's horizontal motion: its horizontal "
                "position stays that of frame 0")
          .Applies(Store(&O::inPlace, ParseSwitch)),
      Setting("loop")
          .Value("force")
          .Help("Write each clip to play seamlessly in a loop: when its "
                "pose at its end is its first (within 0.01 degrees and a "
                "thousandth of the skeleton's size), drop the last frame, "
                "which repeats frame 0; refuse a clip whose ends differ, "
                "naming the bone, unless --loop=force, which drops the end "
                "frame all the same and warns of the jump")
          .Applies(Store(&O::loop, ParseLoop))
          .Traits(kOptionalValue | kText),
      Setting("root")
          .Value("BONE")
          .Help("Make this bone the root, with its subtree; its record is "
                "then in model space")
          .Applies(Store(&O::root, ParseText)),
      Setting("exclude")
          .Value("PATTERN")
          .Help("Leave out the bones whose names match (a glob such as "
                "'Finger*'), with their subtrees (repeatable)")
          .Repeatable()
          .Applies(Append(&O::exclude, ParseText)),
      Setting("jobs")
          .Alias('j')
          .Value("N")
          .Help("Exports at once, each in a process of its own; default: "
                "the number of cores")
          .Applies(Store(&O::jobs, ParseJobs))
          .Traits(kNumber | kWholeRun),
      Setting("max-memory")
          .Value("SIZE")
          .Help("The memory one input's import and export may use, such as "
                "512M or 4G; an input that needs more fails; default: the "
                "machine's memory shared among the jobs, at least 1G")
          .Applies(Store(&O::maxMemory, ParseMemorySize))
          .Traits(kText | kNumber),
      Setting("timeout")
          .Value("TIME")
          .Default("10m")
          .Help("The time one input's import and export may take, in "
                "seconds or such as 90s, 10m or 2h; an input that takes "
                "longer fails")
          .Applies(Store(&O::timeoutSeconds, ParseDuration))
          .Traits(kText | kNumber),
      Setting("quiet")
          .Alias('q')
          .Help("Errors only: no progress, warnings, results or summary")
          .Applies(Store(&O::quiet, ParseSwitch))
          .Traits(kWholeRun),
      Setting("verbose")
          .Help("Print every warning; by default each kind of warning is "
                "printed for the first input that gives it, and the others "
                "that give it are counted in one line at the end")
          .Applies(Store(&O::verbose, ParseSwitch))
          .Traits(kWholeRun),
      Setting("plugin")
          .Value("PATH")
          .Help("The export plug-in to load; default: kinexport.so beside "
                "the kin executable, else in ../lib/kin/ from there")
          .Applies(Store(&O::pluginPath, ParseText))
          .Traits(kPath | kWholeRun),
      Setting("config")
          .Value("FILE.json")
          .Help("Run the jobs of a manifest: {\"defaults\": {...}, "
                "\"jobs\": [{...}, ...]}, whose keys are these settings' "
                "long names; the settings given here take the place of its "
                "values (inputs given here go to the jobs that name none)")
          .Applies(Store(&O::config, ParseText))
          .Traits(kCommandLineOnly),
      Setting("config-reference")
          .Help("Print a manifest with every setting, its default and its "
                "help, and export nothing")
          .Applies(Store(&O::configReference, ParseSwitch))
          .Traits(kCommandLineOnly),
  };
}

// "'*'" for the shell: a text as one word, quoted where it must be.
std::string ShellWord(const std::string& text) {
  // A word is left bare only if it is non-empty and every character is in this set. Empty text
  // therefore comes out as ''.
  const bool plain =
      !text.empty() && text.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUV"
                           "WXYZ0123456789-_./:=@%+,") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) {
    // Inside single quotes, a quote is written as close-quote, escaped quote, open-quote. For
    // example, it's becomes 'it'\''s'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Values without a recorded origin are named as their long option, such as "--fps".
std::string OriginOf(const SettingValue& value) {
  return value.origin.empty() ? "--" + value.name : value.origin;
}

}  // namespace

// Built on first use and never changed after, so the pointers `FindSetting` returns stay valid for
// the rest of the program.
const std::vector<ExportSetting>& ExportSettings() {
  static const std::vector<ExportSetting> settings = Declare();
  return settings;
}

// A linear search by exact long name, with no alias or case folding. It returns null for a name
// not declared.
const ExportSetting* FindSetting(const std::string& name) {
  for (const ExportSetting& setting : ExportSettings()) {
    if (setting.name == name) return &setting;
  }
  return nullptr;
}

// Settings without a declared default get their help text unchanged.
std::string SettingHelp(const ExportSetting& setting) {
  if (setting.defaultValue.empty()) return setting.help;
  return setting.help + " (default: " + setting.defaultValue + ")";
}

// The inputs are taken by value and moved into `SettingValue`s named "input", with an empty
// origin, so they are checked and applied like any other setting.
Result<ExportOptions> ParseExportOptions(
    std::vector<std::string> inputs, const std::vector<SettingValue>& values) {
  const std::vector<ExportSetting>& settings = ExportSettings();
  std::vector<SettingValue> inputValues;
  for (std::string& input : inputs) {
    inputValues.push_back({"input", std::move(input), ""});
  }
  // Pointers are taken only after `inputValues` has finished growing, so no reallocation can
  // invalidate them. Both `inputValues` and `values` must outlive this map.
  std::map<std::string, std::vector<const SettingValue*>> given;
  for (const SettingValue& value : inputValues) {
    given[value.name].push_back(&value);
  }
  for (const SettingValue& value : values) {
    given[value.name].push_back(&value);
  }
  // The map is ordered by name, so these checks run alphabetically: the first unknown or repeated
  // name in that order is the one reported.
  for (const auto& entry : given) {
    // Named, not bound: a lambda may not capture a structured binding.
    const std::string& name = entry.first;
    const std::vector<const SettingValue*>& list = entry.second;
    const auto declared =
        std::find_if(settings.begin(), settings.end(),
                     [&](const ExportSetting& s) { return s.name == name; });
    // The error names the first value given under the unknown name.
    if (declared == settings.end()) {
      return UsageError(OriginOf(*list.front()) + ": there is no setting '" +
                        name + "'");
    }
    // The error names the last of the repeats. For example, --fps 24 --fps 30 gives "--fps: given
    // 2 times, but it takes one value".
    if (list.size() > 1 && !declared->repeatable) {
      return UsageError(OriginOf(*list.back()) + ": given " +
                        std::to_string(list.size()) +
                        " times, but it takes one value");
    }
  }

  ExportOptions options;
  // Values are applied in declaration order, not the order they were given. For each setting, its
  // default goes in first and its given values then overwrite or append to it.
  for (const ExportSetting& setting : settings) {
    if (!setting.defaultValue.empty()) {
      // A default that does not pass its own check is a fault here.
      const Status applied = setting.apply(setting.defaultValue, &options);
      // A default's error is returned without an origin, since no user value caused it.
      if (!applied) return applied.error();
    }
    const auto found = given.find(setting.name);
    if (found == given.end()) continue;
    for (const SettingValue* value : found->second) {
      const Status applied = setting.apply(value->text, &options);
      // The value's origin is added to the error, so a bad --fps is reported against "--fps" or
      // against the place in the manifest it came from.
      if (!applied) return WithContext(OriginOf(*value), applied.error());
      // Only values that applied are recorded, in the order applied. Defaults are never recorded.
      options.given.push_back(*value);
    }
  }
  return options;
}

// Each kept value adds a word starting with a space, such as " --fps 60". Settings that are
// positional, whole-run or command-line-only are left out, as are names that are not declared. The
// result is empty when nothing else was given.
std::string JobSettingsText(const ExportOptions& options) {
  std::string line;
  for (const SettingValue& value : options.given) {
    const ExportSetting* setting = FindSetting(value.name);
    if (setting == nullptr || setting->Has(kPositional) ||
        setting->Has(kWholeRun) || setting->Has(kCommandLineOnly)) {
      continue;
    }
    // A value of true or 1 gives the bare flag, and false or 0 gives nothing. Other text is
    // possible only for optional-value settings, and is joined with '=', as in " --loop=force".
    if (setting->IsSwitch() || setting->Has(kOptionalValue)) {
      if (value.text == "true" || value.text == "1") {
        line += " --" + value.name;
      } else if (setting->Has(kOptionalValue) && value.text != "false" &&
                 value.text != "0") {
        line += " --" + value.name + "=" + ShellWord(value.text);
      }
      continue;
    }
    // Every other setting gives its name and the quoted value as two words. For example, --exclude
    // Finger* becomes " --exclude 'Finger*'", because '*' is not a plain character.
    line += " --" + value.name + " " + ShellWord(value.text);
  }
  return line;
}

}  // namespace kin::host
