#include "host/export_settings.h"

#include <algorithm>
#include <map>
#include <utility>

namespace kin::host {
namespace {

using Apply = std::function<Status(const std::string&, ExportOptions*)>;

template <typename T>
using Parser = Result<T> (*)(const std::string&);

// Parses with `parse` and stores the value in `member` (a plain or an
// optional member).
template <typename Member, typename T>
Apply Store(Member ExportOptions::*member, Parser<T> parse) {
  return [member, parse](const std::string& text,
                         ExportOptions* options) -> Status {
    Result<T> value = parse(text);
    if (!value) return std::move(value).error();
    options->*member = std::move(value).value();
    return {};
  };
}

// Parses with `parse` and appends the value to `member`.
template <typename T>
Apply Append(std::vector<T> ExportOptions::*member, Parser<T> parse) {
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

std::vector<ExportSetting> Declare() {
  using O = ExportOptions;
  return {
      {"output", 'o', "PATH", "",
       "Output file (one input) or directory; default: the current "
       "directory, each output named after its input (walk.bvh -> walk.kin)",
       false, Store(&O::output, ParseText)},
      {"list", 0, "", "",
       "List each file's animations (duration, rate, channels) and export "
       "nothing",
       false, Store(&O::list, ParseSwitch)},
      {"animation", 0, "NAME|INDEX", "",
       "The animation to export, by name or index; default: the first", false,
       Store(&O::animation, ParseText)},
      {"fps", 0, "N", "",
       "Frames per second; default: the file's own rate (BVH, FBX), else 30",
       false, Store(&O::fps, ParseFrameRate)},
      {"range", 0, "A:B", "",
       "Frames A to B, both included; default: the whole animation, last key "
       "included",
       false, Store(&O::range, ParseRange)},
      {"name", 0, "TEXT", "",
       "The name stored in the file; default: the animation's, else the "
       "file's stem",
       false, Store(&O::name, ParseText)},
      {"event", 0, "FRAME:NAME[:VALUE]", "",
       "An event on an absolute frame (repeatable)", true,
       Append(&O::events, ParseEvent)},
      {"events", 0, "FILE.json", "",
       "Events from a JSON file: [{\"frame\": 10, \"name\": \"step\", "
       "\"value\": 1}, ...]",
       false, AppendAll(&O::events, ReadEventsFile)},
      {"value-a", 0, "N", "0", "The first opaque word, decimal or 0x hex",
       false, Store(&O::valueA, ParseWord)},
      {"value-b", 0, "N", "0", "The second opaque word, decimal or 0x hex",
       false, Store(&O::valueB, ParseWord)},
      {"space", 0, "parent|model", "parent",
       "Bone transforms relative to the parent bone or to the scene root",
       false, Store(&O::space, ParseSpace)},
      {"jobs", 'j', "N", "",
       "Exports at once, each in a process of its own; default: the number "
       "of cores",
       false, Store(&O::jobs, ParseJobs)},
      {"max-memory", 0, "SIZE", "",
       "The memory one input's import and export may use, such as 512M or "
       "4G; an input that needs more fails; default: the machine's memory "
       "shared among the jobs, at least 1G",
       false, Store(&O::maxMemory, ParseMemorySize)},
      {"timeout", 0, "TIME", "10m",
       "The time one input's import and export may take, in seconds or such "
       "as 90s, 10m or 2h; an input that takes longer fails",
       false, Store(&O::timeoutSeconds, ParseDuration)},
      {"quiet", 'q', "", "",
       "Errors only: no progress, warnings, results or summary", false,
       Store(&O::quiet, ParseSwitch)},
      {"plugin", 0, "PATH", "",
       "The export plug-in to load; default: kinexport beside the kin "
       "executable",
       false, Store(&O::pluginPath, ParseText)},
  };
}

std::string OriginOf(const SettingValue& value) {
  return value.origin.empty() ? "--" + value.name : value.origin;
}

}  // namespace

const std::vector<ExportSetting>& ExportSettings() {
  static const std::vector<ExportSetting> settings = Declare();
  return settings;
}

std::string SettingHelp(const ExportSetting& setting) {
  if (setting.defaultValue.empty()) return setting.help;
  return setting.help + " (default: " + setting.defaultValue + ")";
}

Result<ExportOptions> ParseExportOptions(
    std::vector<std::string> inputs, const std::vector<SettingValue>& values) {
  const std::vector<ExportSetting>& settings = ExportSettings();
  std::map<std::string, std::vector<const SettingValue*>> given;
  for (const SettingValue& value : values) {
    given[value.name].push_back(&value);
  }
  for (const auto& [name, list] : given) {
    const auto declared =
        std::find_if(settings.begin(), settings.end(),
                     [&](const ExportSetting& s) { return s.name == name; });
    if (declared == settings.end()) {
      return UsageError(OriginOf(*list.front()) + ": there is no setting '" +
                        name + "'");
    }
    if (list.size() > 1 && !declared->repeatable) {
      return UsageError(OriginOf(*list.back()) + ": given " +
                        std::to_string(list.size()) +
                        " times, but it takes one value");
    }
  }

  ExportOptions options;
  options.inputs = std::move(inputs);
  for (const ExportSetting& setting : settings) {
    if (!setting.defaultValue.empty()) {
      // A default that does not pass its own check is a fault here.
      const Status applied = setting.apply(setting.defaultValue, &options);
      if (!applied) return applied.error();
    }
    const auto found = given.find(setting.name);
    if (found == given.end()) continue;
    for (const SettingValue* value : found->second) {
      const Status applied = setting.apply(value->text, &options);
      if (!applied) {
        Error error = applied.error();
        error.message = OriginOf(*value) + ": " + error.message;
        return error;
      }
    }
  }
  return options;
}

}  // namespace kin::host
