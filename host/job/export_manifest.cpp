#include "host/job/export_manifest.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>
#include <utility>

#include "base/nearest_word.h"
#include "host/base/json_shape_check.h"
#include "host/job/export_settings.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A first pass over the text: its syntax, its depth, and no key given
// twice in one object (which a parsed object would silently merge). Keys
// are counted in the order of the text.
class TextCheck : public JsonShapeCheck<Json> {
 public:
  bool start_object(std::size_t) override {
    keys_.emplace_back();
    return Enter();
  }
  bool key(string_t& key) override {
    ++keyCount_;
    if (!keys_.back().insert(key).second) {
      duplicate = key;
      duplicateIndex = keyCount_ - 1;
      return false;
    }
    return true;
  }
  bool end_object() override {
    keys_.pop_back();
    return Leave();
  }

  std::string duplicate;  // a key given twice, if any
  size_t duplicateIndex = 0;

 private:
  std::vector<std::set<std::string>> keys_;
  size_t keyCount_ = 0;
};

// The line of each key of valid JSON `text`, in the order of the text
// (which is the order of a parse, and of a walk of the parsed tree, keys
// before what they hold): a key is a string followed by ':'.
std::vector<int> KeyLines(const std::string& text) {
  std::vector<int> lines;
  int line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
    if (text[i] != '"') continue;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\') ++i;
    }
    size_t next = i + 1;
    while (next < text.size() &&
           std::string(" \t\r\n").find(text[next]) != std::string::npos) {
      ++next;
    }
    if (next < text.size() && text[next] == ':') lines.push_back(line);
  }
  return lines;
}

// The line of the `offset`-th byte of `text`.
int LineAt(const std::string& text, size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<int>(std::count(
                 text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// Gives each member of every object in `node` the line of its key.
void AssignLines(const Json& node, const std::vector<int>& lines, size_t* next,
                 std::unordered_map<const Json*, int>* lineOf) {
  if (node.is_object()) {
    for (auto member = node.begin(); member != node.end(); ++member) {
      (*lineOf)[&member.value()] = *next < lines.size() ? lines[*next] : 0;
      ++*next;
      AssignLines(member.value(), lines, next, lineOf);
    }
  } else if (node.is_array()) {
    for (const Json& item : node) AssignLines(item, lines, next, lineOf);
  }
}

bool IsComment(const std::string& key) { return key.rfind("//", 0) == 0; }

// The names of the declared settings, in their order.
const std::vector<std::string>& SettingNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const ExportSetting& setting : ExportSettings()) {
      all.push_back(setting.name);
    }
    return all;
  }();
  return names;
}

// "a text", "a number", ...: what a JSON value is, in words.
std::string Kind(const Json& value) {
  if (value.is_string()) return "a text";
  if (value.is_number()) return "a number";
  if (value.is_boolean()) return "a boolean";
  if (value.is_array()) return "a list";
  if (value.is_object()) return "an object";
  return "null";
}

// A number as the command line would write it.
std::string NumberText(const Json& value) {
  if (value.is_number_unsigned()) {
    return std::to_string(value.get<uint64_t>());
  }
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  return value.dump();
}

// Which settings apply where.
bool IsJobSetting(const ExportSetting& setting) {
  return !setting.Has(kWholeRun) && !setting.Has(kCommandLineOnly);
}

// The settings one level gives: their values, and the names of all it
// gives, an empty list among them.
struct Level {
  std::vector<SettingValue> values;
  std::set<std::string> names;
};

Level LevelOf(const std::vector<SettingValue>& values) {
  Level level{values, {}};
  for (const SettingValue& value : values) level.names.insert(value.name);
  return level;
}

// `below` without the values that `above` takes the place of (those of
// the settings it gives and of the settings they replace), then `above`'s.
std::vector<SettingValue> Layered(const std::vector<SettingValue>& below,
                                  const Level& above) {
  std::set<std::string> replaced;
  for (const std::string& name : above.names) {
    replaced.insert(name);
    if (const ExportSetting* setting = FindSetting(name)) {
      replaced.insert(setting->replaces.begin(), setting->replaces.end());
    }
  }
  std::vector<SettingValue> values;
  for (const SettingValue& value : below) {
    if (replaced.count(value.name) == 0) values.push_back(value);
  }
  values.insert(values.end(), above.values.begin(), above.values.end());
  return values;
}

// Reads the parsed manifest into setting values.
class Reader {
 public:
  Reader(std::string path, std::unordered_map<const Json*, int> lineOf)
      : path_(std::move(path)),
        folder_(fs::path(path_).parent_path()),
        lineOf_(std::move(lineOf)) {}

  // "m.json:7: " for the member `value`.
  std::string At(const Json& value) const {
    const auto found = lineOf_.find(&value);
    if (found == lineOf_.end() || found->second == 0) return path_ + ": ";
    return path_ + ":" + std::to_string(found->second) + ": ";
  }
  int Line(const Json& value) const {
    const auto found = lineOf_.find(&value);
    return found == lineOf_.end() ? 0 : found->second;
  }
  const std::string& path() const { return path_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

  // The key `given` of `value` as one of `keys`: the same, else the only
  // one that differs from it in case alone (with a warning); empty when
  // there is none.
  std::string Known(const std::string& given, const Json& value,
                    const std::vector<std::string>& keys) {
    std::vector<std::string> alike;
    for (const std::string& key : keys) {
      if (key == given) return key;
      if (EqualIgnoringCase(key, given)) alike.push_back(key);
    }
    if (alike.size() != 1) return "";
    warnings_.push_back(At(value) + "warning: key '" + given + "' read as '" +
                        alike.front() + "'");
    return alike.front();
  }

  // The setting the key `given` of `value` names, as `Known` finds it;
  // null when there is none.
  const ExportSetting* FindKey(const std::string& given, const Json& value) {
    return FindSetting(Known(given, value, SettingNames()));
  }

  // "no such setting; did you mean 'fps'? The", or "no such setting; the"
  // before the rest of the message.
  static std::string NoSuchKey(const std::string& given) {
    const std::string nearest = NearestWord(given, SettingNames());
    return "no such setting" + (nearest.empty()
                                    ? std::string("; the")
                                    : "; did you mean '" + nearest + "'? The");
  }

  // The values of the settings object `object` ("defaults" or a job).
  Result<Level> Settings(const Json& object, bool job) {
    Level level;
    for (auto member = object.begin(); member != object.end(); ++member) {
      const Json& value = member.value();
      if (IsComment(member.key())) continue;
      const std::string origin = At(value) + member.key();
      const ExportSetting* setting = FindKey(member.key(), value);
      if (setting == nullptr || setting->Has(kCommandLineOnly)) {
        return UsageError(origin + ": " +
                          (setting == nullptr
                               ? NoSuchKey(member.key())
                               : std::string("only on the command line; the")) +
                          " keys are the long names of kin export's "
                          "options (kin export --config-reference lists "
                          "them)");
      }
      const std::string& key = setting->name;
      if (job && setting->Has(kWholeRun)) {
        return UsageError(origin +
                          ": one value for the whole run: give it in "
                          "\"defaults\" or on the command line");
      }
      if (value.is_null()) continue;
      if (value.is_array() && !setting->repeatable) {
        return Mistake(*setting, value, origin);
      }
      level.names.insert(key);
      const std::vector<Json> items =
          value.is_array() ? std::vector<Json>(value.begin(), value.end())
                           : std::vector<Json>{value};
      for (const Json& item : items) {
        Result<std::string> text = Text(*setting, item, origin);
        if (!text) return std::move(text).error();
        if (!setting->Has(kPath)) {
          level.values.push_back({key, std::move(text).value(), origin});
          continue;
        }
        for (std::string& path : Paths(*setting, text.value())) {
          level.values.push_back({key, std::move(path), origin});
        }
      }
    }
    return level;
  }

 private:
  // The error of a value of the wrong type.
  static Error Mistake(const ExportSetting& setting, const Json& value,
                       const std::string& origin) {
    std::string expected;
    if (setting.IsSwitch()) {
      expected = "true or false";
    } else if (setting.Has(kOptionalValue)) {
      expected = "true, false or a text";
    } else if (setting.Has(kNumber) && setting.Has(kText)) {
      expected = "a text or a number";
    } else if (setting.Has(kNumber)) {
      expected = "a number";
    } else {
      expected = "a text";
    }
    if (setting.repeatable) expected += ", or a list of them";
    return UsageError(origin + ": expected " + expected + ", not " +
                      Kind(value));
  }

  // `item` as the text a command line would give.
  static Result<std::string> Text(const ExportSetting& setting,
                                  const Json& item, const std::string& origin) {
    if (setting.IsSwitch() || setting.Has(kOptionalValue)) {
      if (item.is_boolean()) {
        return std::string(item.get<bool>() ? "true" : "false");
      }
      if (setting.Has(kOptionalValue) && item.is_string()) {
        return item.get<std::string>();
      }
    } else if (item.is_string() &&
               (setting.Has(kText) || !setting.Has(kNumber))) {
      return item.get<std::string>();
    } else if (item.is_number() && setting.Has(kNumber)) {
      return NumberText(item);
    }
    return Mistake(setting, item, origin);
  }

  // A path of the manifest: relative to its folder; an input that names no
  // file and holds a glob is every file it matches, in order.
  std::vector<std::string> Paths(const ExportSetting& setting,
                                 const std::string& text) const {
    const std::string path = fs::path(text).is_absolute() || folder_.empty()
                                 ? text
                                 : (folder_ / text).string();
    struct stat status;
    if (!setting.Has(kPositional) || !IsAnimationPattern(path) ||
        lstat(path.c_str(), &status) == 0) {
      return {path};
    }
    glob_t found{};
    std::vector<std::string> paths;
    if (glob(path.c_str(), 0, nullptr, &found) == 0) {
      for (size_t i = 0; i < found.gl_pathc; ++i) {
        paths.push_back(found.gl_pathv[i]);
      }
    }
    globfree(&found);
    // A glob that matches nothing stays as it is: the input then fails as
    // a missing file does.
    if (paths.empty()) paths.push_back(path);
    return paths;
  }

  std::string path_;
  fs::path folder_;
  std::unordered_map<const Json*, int> lineOf_;
  std::vector<std::string> warnings_;
};

// The settings of `level` that `keep` takes.
Level Only(const Level& level, bool (*keep)(const ExportSetting&)) {
  Level kept;
  for (const SettingValue& value : level.values) {
    const ExportSetting* setting = FindSetting(value.name);
    if (setting != nullptr && keep(*setting)) kept.values.push_back(value);
  }
  for (const std::string& name : level.names) {
    const ExportSetting* setting = FindSetting(name);
    if (setting != nullptr && keep(*setting)) kept.names.insert(name);
  }
  return kept;
}

bool IsRunSetting(const ExportSetting& setting) {
  return setting.Has(kWholeRun);
}

bool IsInput(const ExportSetting& setting) { return setting.name == "input"; }

bool IsJobSettingButInput(const ExportSetting& setting) {
  return IsJobSetting(setting) && !IsInput(setting);
}

// What `typed` (the command line's job settings) takes the place of in a
// job's manifest values `job`: one line per manifest value it replaces,
// "m.json:7: fps 30 gives way to the command line's --fps 60 (job 2)".
void NoteReplaced(const std::vector<SettingValue>& job, const Level& typed,
                  const std::string& jobName, std::vector<std::string>* notes) {
  for (const SettingValue& value : job) {
    if (value.origin.empty()) continue;  // the command line's own input
    std::string by;
    for (const SettingValue& given : typed.values) {
      const ExportSetting* setting = FindSetting(given.name);
      const bool replaces =
          given.name == value.name ||
          (setting != nullptr &&
           std::find(setting->replaces.begin(), setting->replaces.end(),
                     value.name) != setting->replaces.end());
      if (!replaces) continue;
      by += (by.empty() ? "" : " ") + ("--" + given.name) +
            (given.text == "true" ? "" : " " + given.text);
    }
    if (by.empty()) continue;
    notes->push_back(value.origin + " " + value.text +
                     " gives way to the command line's " + by + " (" + jobName +
                     ")");
  }
}

const char* const kShape =
    "a manifest is {\"defaults\": {...}, \"jobs\": [{...}, ...]}";

}  // namespace

Result<ExportPlan> ParseManifest(const std::string& text,
                                 const std::string& path,
                                 const std::vector<SettingValue>& commandLine) {
  TextCheck check;
  Json::sax_parse(text, &check);
  if (check.tooDeep()) {
    return UsageError(path + ": nested deeper than " +
                      std::to_string(kMaxJsonDepth) + " levels; " + kShape);
  }
  const std::vector<int> keyLines = KeyLines(text);
  if (!check.errorText().empty()) {
    std::string why = check.errorText();
    const size_t column = why.find("column ");
    const size_t colon =
        why.find(": ", column == std::string::npos ? 0 : column);
    if (colon != std::string::npos) why = why.substr(colon + 2);
    return UsageError(path + ":" +
                      std::to_string(LineAt(text, check.errorAt())) +
                      ": not valid JSON: " + why);
  }
  if (!check.duplicate.empty()) {
    const int line = check.duplicateIndex < keyLines.size()
                         ? keyLines[check.duplicateIndex]
                         : 0;
    return UsageError(path + ":" + std::to_string(line) + ": " +
                      check.duplicate + ": given twice in one object");
  }
  const Json document = Json::parse(text);
  std::unordered_map<const Json*, int> lineOf;
  size_t next = 0;
  AssignLines(document, keyLines, &next, &lineOf);
  Reader reader(path, std::move(lineOf));
  if (!document.is_object()) {
    return UsageError(path + ": " + Kind(document) + "; " + kShape);
  }

  const Json* defaults = nullptr;
  const Json* jobs = nullptr;
  for (auto member = document.begin(); member != document.end(); ++member) {
    const Json& value = member.value();
    if (IsComment(member.key())) continue;
    const std::string key =
        reader.Known(member.key(), value, {"defaults", "jobs"});
    if (key == "defaults" && value.is_object()) {
      defaults = &value;
    } else if (key == "jobs" && value.is_array()) {
      jobs = &value;
    } else if (key == "defaults" || key == "jobs") {
      return UsageError(reader.At(value) + key + ": expected " +
                        (key == "jobs" ? "a list of jobs" : "an object") +
                        ", not " + Kind(value) + "; " + kShape);
    } else {
      const std::string nearest =
          NearestWord(member.key(), {"defaults", "jobs"});
      return UsageError(
          reader.At(value) + member.key() + ": not a key of a manifest" +
          (nearest.empty() ? std::string(", which")
                           : "; did you mean '" + nearest + "'? It") +
          " has \"defaults\", \"jobs\" and \"//\" comments; " + kShape);
    }
  }
  if (jobs == nullptr) return UsageError(path + ": no \"jobs\"; " + kShape);

  Level given;
  if (defaults != nullptr) {
    Result<Level> level = reader.Settings(*defaults, false);
    if (!level) return std::move(level).error();
    given = std::move(level).value();
  }
  const Level typed = LevelOf(commandLine);
  ExportPlan plan;
  // The command line's settings of the run win over the manifest's.
  Result<ExportOptions> run = ParseExportOptions(
      {}, Layered(Only(given, IsRunSetting).values, Only(typed, IsRunSetting)));
  if (!run) return std::move(run).error();
  plan.run = std::move(run).value();
  // A job's settings: the manifest's over the settings' defaults, then
  // the command line's over both, but for the inputs, which the command
  // line gives only to the jobs that name none.
  const std::vector<SettingValue> base =
      Layered(Only(typed, IsInput).values, Only(given, IsJobSetting));
  const Level typedJob = Only(typed, IsJobSettingButInput);

  const int jobsLine = reader.Line(*jobs);
  for (size_t i = 0; i < jobs->size(); ++i) {
    const Json& job = (*jobs)[i];
    const std::string name = "job " + std::to_string(i + 1);
    int line = jobsLine;
    if (job.is_object() && !job.empty())
      line = reader.Line(job.begin().value());
    const std::string where =
        path + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": ";
    if (!job.is_object()) {
      return UsageError(where + name +
                        ": expected an object of settings, not " + Kind(job));
    }
    Result<Level> own = reader.Settings(job, true);
    if (!own) return std::move(own).error();
    const std::vector<SettingValue> manifest = Layered(base, own.value());
    NoteReplaced(manifest, typedJob, name, &plan.notes);
    const std::vector<SettingValue> values = Layered(manifest, typedJob);
    if (std::none_of(values.begin(), values.end(),
                     [](const SettingValue& v) { return v.name == "input"; })) {
      return UsageError(where + name +
                        " has no input: give \"input\" in it or in "
                        "\"defaults\"");
    }
    Result<ExportOptions> options = ParseExportOptions({}, values);
    if (!options) return std::move(options).error();
    plan.jobs.push_back(std::move(options).value());
  }
  plan.warnings = reader.warnings();
  return plan;
}

Result<ExportPlan> ReadManifest(const std::string& path,
                                const std::vector<SettingValue>& commandLine) {
  Result<std::string> text = ReadSmallFile(
      path, kMaxManifestBytes,
      UsageError(path + ": larger than " + std::to_string(kMaxManifestBytes) +
                 " bytes; a manifest is a short file"));
  if (!text) return std::move(text).error();
  return ParseManifest(text.value(), path, commandLine);
}

std::string ManifestReference() {
  Json defaults = Json::object();
  for (const ExportSetting& setting : ExportSettings()) {
    if (setting.Has(kCommandLineOnly)) continue;
    std::string help = SettingHelp(setting);
    if (setting.Has(kPath)) help += "; relative to this file's folder";
    if (setting.Has(kWholeRun)) help += "; for the whole run, not in a job";
    if (setting.repeatable) help += "; a value or a list of them";
    defaults["// " + setting.name] = help;
    Json value = nullptr;
    if (setting.IsSwitch() || setting.Has(kOptionalValue)) {
      value = false;
    } else if (!setting.defaultValue.empty()) {
      const Json number = Json::parse(setting.defaultValue, nullptr, false);
      value = setting.Has(kNumber) && number.is_number()
                  ? number
                  : Json(setting.defaultValue);
    }
    defaults[setting.name] = value;
  }
  Json reference = Json::object();
  reference["//"] =
      "A manifest for kin export --config FILE.json. The settings of "
      "\"defaults\" apply to every job; a job's own take their place. Keys "
      "are the long names of kin export's options; null is not given; a key "
      "starting with // is a comment. What the command line gives takes the "
      "place of the manifest's (but for inputs, which it gives only to jobs "
      "that name none).";
  reference["defaults"] = std::move(defaults);
  reference["// jobs"] =
      "Each job is an object of the same keys, but those of the whole run, "
      "with an input of its own or from \"defaults\", such as {\"input\": "
      "\"hero.fbx\", \"animation\": \"*\", \"output\": \"out/\"}";
  reference["jobs"] = Json::array();
  return reference.dump(2) + "\n";
}

}  // namespace kin::host
