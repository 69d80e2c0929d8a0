// The manifest of `kin export --config`: its mistakes, each named by file,
// line and key; its levels (defaults, "defaults", the job, the command
// line); paths relative to its folder; and the reference manifest, which
// lists every setting and runs as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "host/job/export_manifest.h"
#include "host/job/export_settings.h"
#include "test_support.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(Manifest, MistakesNameTheFileTheLineAndTheKey) {
  TempDir dir;
  const std::string path = dir / "m.json";
  const std::string shape =
      "; a manifest is {\"defaults\": {...}, \"jobs\": [{...}, ...]}";
  std::string deep = "{\"// deep\": ";
  for (int i = 0; i < 70; ++i) deep += "[";
  for (int i = 0; i < 70; ++i) deep += "]";
  deep += ", \"jobs\": []}";
  struct Case {
    std::string text;
    ErrorKind kind;
    std::string message;  // the whole message, or its start with a '*' last
  } cases[] = {
      {"{\"defaults\": {\"fps\": 30,\n  \"fsp\": 24}, \"jobs\": []}",
       ErrorKind::kUsage, path + ":2: fsp: no such setting; *"},
      {"{\"default\": {},\n \"jobs\": []}", ErrorKind::kUsage,
       path +
           ":1: default: not a key of a manifest; did you mean "
           "'defaults'? It has \"defaults\", \"jobs\" and \"//\" comments" +
           shape},
      {"{\"fsp\": {},\n \"jobs\": []}", ErrorKind::kUsage,
       path +
           ":1: fsp: not a key of a manifest, which has \"defaults\", "
           "\"jobs\" and \"//\" comments" +
           shape},
      {"{\"jobs\": [\n  {\"input\": \"a.bvh\",}\n]}", ErrorKind::kUsage,
       path + ":2: not valid JSON: *"},
      {"{\"jobs\": [{\"input\": \"a.bvh\",\n  \"fps\": 30,\n  \"fps\": 60}]}",
       ErrorKind::kUsage, path + ":3: fps: given twice in one object"},
      {"{\"jobs\": {\"input\": \"a.bvh\"}}", ErrorKind::kUsage,
       path + ":1: jobs: expected a list of jobs, not an object" + shape},
      {"{\"defaults\": [],\n \"jobs\": []}", ErrorKind::kUsage,
       path + ":1: defaults: expected an object, not a list" + shape},
      {"{\"jobs\": [\n  {\"input\": \"a.bvh\"}, \"b.bvh\"]}", ErrorKind::kUsage,
       path + ":1: job 2: expected an object of settings, not a text"},
      {"{\"jobs\": [{\"input\": \"a.bvh\",\n  \"jobs\": 2}]}",
       ErrorKind::kUsage,
       path + ":2: jobs: one value for the whole run: give it in "
              "\"defaults\" or on the command line"},
      {"{\"defaults\": {\"config\": \"other.json\"}, \"jobs\": []}",
       ErrorKind::kUsage, path + ":1: config: only on the command line; *"},
      {"{\"defaults\": {\"fps\": 30},\n \"jobs\": [\n  {\"input\": "
       "\"a.bvh\"},\n  {\"// no\": \"input\",\n   \"fps\": 24}]}",
       ErrorKind::kUsage,
       path + ":4: job 2 has no input: give \"input\" in it or in "
              "\"defaults\""},
      {"{\"defaults\": {\"input\": \"a.bvh\"},\n \"jobs\": [{\"input\": []}]}",
       ErrorKind::kUsage, path + ":2: job 1 has no input: *"},
      {"{\"defaults\": {}}", ErrorKind::kUsage, path + ": no \"jobs\"" + shape},
      {"[{\"input\": \"a.bvh\"}]", ErrorKind::kUsage,
       path + ": a list" + shape},
      {deep, ErrorKind::kUsage,
       path + ": nested deeper than 64 levels" + shape},
      // Keys are found by their place among the keys, whatever the values
      // and comments before them hold.
      {"{\"// note\": {\"fps\": 1, \"jobs\": [{\"x\": \"y\"}]},\n"
       " \"defaults\": {\"name\": \"fps\", \"root\": \"a\\\": \\\"b\",\n"
       "   \"na\\\"me\": 1}, \"jobs\": []}",
       ErrorKind::kUsage, path + ":3: na\"me: no such setting; *"},
      {"{\"jobs\": [{\"input\": \"a.bvh\",\n  \"fps\": [30]}]}",
       ErrorKind::kUsage, path + ":2: fps: expected a number, not a list"},
      {"{\"jobs\": [{\"input\": \"a.bvh\",\n  \"exclude\": [\"a\", 3]}]}",
       ErrorKind::kUsage,
       path + ":2: exclude: expected a text, or a list of them, not a number"},
      {"{\"jobs\": [{\"input\": \"a.bvh\",\n  \"in-place\": \"yes\"}]}",
       ErrorKind::kUsage,
       path + ":2: in-place: expected true or false, not a text"},
      {"{\"jobs\": [{\"input\": \"a.bvh\",\n  \"range\": \"9:3\"}]}",
       ErrorKind::kUsage,
       path + ":2: range: frame range '9:3' ends before it starts"},
      {"{\"jobs\": [{\"input\": \"a.bvh\",\n  \"events\": \"e.json\"}]}",
       ErrorKind::kIo,
       path + ":2: events: " + dir / "e.json" + ": cannot open*"},
      {"{\"jobs\": [{\"input\": \"a.bvh\",\n  \"range\": \"0:5\",\n  "
       "\"clip\": \"a=1:2\"}]}",
       ErrorKind::kUsage, path + ":3: clip: give --clip or --range, not both"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<ExportPlan> plan = ParseManifest(c.text, path, {});
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(c.kind, plan.error().kind);
    const std::string& message = plan.error().message;
    if (c.message.back() == '*') {
      EXPECT_EQ(c.message.substr(0, c.message.size() - 1),
                message.substr(0, c.message.size() - 1));
    } else {
      EXPECT_EQ(c.message, message);
    }
  }
}

// A mistake in every field: each key of a manifest, given a value of a
// type it does not take, and one of the right type that its check refuses.
TEST(Manifest, EveryKeyRefusesAWrongTypeAndAWrongValue) {
  TempDir dir;
  const std::string path = dir / "m.json";
  // Values of the right type that do not pass; empty where every value of
  // the right type does (a name, a path that is checked when it is used).
  const std::map<std::string, std::string> wrongValues = {
      {"input", ""},
      {"output", ""},
      {"list", ""},
      {"dry-run", ""},
      {"skip-existing", ""},
      {"animation", ""},
      {"fps", "0"},
      {"range", "\"5\""},
      {"name", ""},
      {"clip", "\"=1:2\""},
      {"event", "[\"1:a\", \"x:y\"]"},
      {"events", "\"missing.json\""},
      {"value-a", "-1"},
      {"value-b", "\"0x1FFFFFFFF\""},
      {"space", "\"world\""},
      {"up", "\"x\""},
      {"handedness", "\"both\""},
      {"axes", "\"maya\""},
      {"units", "\"furlong\""},
      {"scale", "0"},
      {"source-up", "\"w\""},
      {"source-units", "\"yd\""},
      {"in-place", ""},
      {"loop", "\"sometimes\""},
      {"root", ""},
      {"exclude", ""},
      {"jobs", "0"},
      {"max-memory", "\"lots\""},
      {"timeout", "0"},
      {"quiet", ""},
      {"verbose", ""},
      {"plugin", ""},
  };
  std::set<std::string> keys;
  for (const ExportSetting& setting : ExportSettings()) {
    if (setting.Has(kCommandLineOnly)) continue;
    SCOPED_TRACE(setting.name);
    keys.insert(setting.name);
    const std::string wrongType = setting.IsSwitch() ? "\"yes\""
                                  : setting.Has(kNumber) && !setting.Has(kText)
                                      ? "\"30\""
                                  : setting.Has(kNumber) ? "true"
                                  : setting.repeatable   ? "{\"a\": 1}"
                                                         : "5";
    std::vector<std::string> values = {wrongType};
    const auto wrong = wrongValues.find(setting.name);
    ASSERT_NE(wrongValues.end(), wrong) << "no wrong value for a new setting";
    if (!wrong->second.empty()) values.push_back(wrong->second);
    for (const std::string& value : values) {
      SCOPED_TRACE(value);
      const std::string text =
          "{\"jobs\": [{\"input\": \"a.bvh\"}],\n \"defaults\": {\"// "
          "filler\": 1,\n  \"" +
          setting.name + "\": " + value + "}}";
      const Result<ExportPlan> plan = ParseManifest(text, path, {});
      ASSERT_FALSE(plan.ok());
      const std::string where = path + ":3: " + setting.name + ": ";
      EXPECT_EQ(where, plan.error().message.substr(0, where.size()))
          << plan.error().message;
      if (setting.name != "events" || value == wrongType) {
        EXPECT_EQ(ErrorKind::kUsage, plan.error().kind);
      }
    }
  }
  EXPECT_EQ(keys.size(), wrongValues.size()) << "a setting is gone";
}

TEST(Manifest, LevelsFromTheDefaultsToTheJobPathsAndGlobs) {
  TempDir dir;
  fs::create_directories(dir / "project");
  dir.Write("project/e.json", R"([{"frame": 4, "name": "step"}])");
  for (const char* name : {"c2.bvh", "c1.bvh", "c3.txt"}) {
    dir.Write(std::string("project/") + name, "stand-in");
  }
  const std::string folder = dir / "project";
  const std::string text = R"({
  "//": "the project's conversions",
  "defaults": {"fps": 30, "jobs": 4, "units": "cm", "axes": "unity",
               "exclude": ["a", "b"], "output": "out/", "events": "e.json",
               "// exclude": "the fingers"},
  "jobs": [
    {"input": "one.bvh"},
    {"input": ["two.bvh", "/abs/three.bvh"], "fps": 60, "scale": 2,
     "up": "z", "exclude": []},
    {"input": "c*.bvh", "name": null},
    {"input": "none*.bvh", "clip": "x=0:3"}
  ]
})";
  // The command line: a rate, a name, a range, the number of jobs and the
  // quiet switch, each over what the manifest gives.
  const Result<ExportPlan> read = ParseManifest(text, folder + "/m.json",
                                                {{"fps", "24", ""},
                                                 {"name", "cli", ""},
                                                 {"jobs", "2", ""},
                                                 {"quiet", "true", ""},
                                                 {"range", "1:2", ""}});
  ASSERT_TRUE(read.ok()) << read.error().message;
  const ExportPlan& plan = read.value();
  EXPECT_EQ(2u, plan.run.jobs);
  EXPECT_TRUE(plan.run.quiet);
  ASSERT_EQ(4u, plan.jobs.size());

  const ExportOptions& one = plan.jobs[0];
  EXPECT_EQ(std::vector<std::string>{folder + "/one.bvh"}, one.inputs);
  EXPECT_EQ(24, one.fps.value_or(0));
  EXPECT_EQ(std::optional<std::string>("cli"), one.name);
  EXPECT_EQ(0.01, one.unitMetres.value_or(0));
  EXPECT_EQ(std::optional<int>(1), one.up);
  EXPECT_EQ(std::optional<bool>(false), one.rightHanded);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), one.exclude);
  EXPECT_EQ(folder + "/out/", one.output);
  ASSERT_EQ(1u, one.events.size());
  EXPECT_EQ("step", one.events[0].name);
  ASSERT_TRUE(one.range.has_value());
  EXPECT_EQ(1, one.range->first);

  // A job's key takes the place of the defaults' and of what it replaces:
  // --scale of --units, --up of --axes; an empty list is none. The command
  // line's rate beats the job's too.
  const ExportOptions& two = plan.jobs[1];
  EXPECT_EQ((std::vector<std::string>{folder + "/two.bvh", "/abs/three.bvh"}),
            two.inputs);
  EXPECT_EQ(24, two.fps.value_or(0));
  EXPECT_EQ(2, two.scale.value_or(0));
  EXPECT_FALSE(two.unitMetres.has_value());
  EXPECT_EQ(std::optional<int>(2), two.up);
  EXPECT_FALSE(two.rightHanded.has_value());
  EXPECT_TRUE(two.exclude.empty());

  // A glob is the files it matches, in order; null is not given.
  const ExportOptions& three = plan.jobs[2];
  EXPECT_EQ((std::vector<std::string>{folder + "/c1.bvh", folder + "/c2.bvh"}),
            three.inputs);
  EXPECT_EQ(std::optional<std::string>("cli"), three.name);

  // A glob that matches nothing stays, to fail as a missing file; the
  // command line's --range and --name take the place of the job's --clip.
  const ExportOptions& four = plan.jobs[3];
  EXPECT_EQ(std::vector<std::string>{folder + "/none*.bvh"}, four.inputs);
  ASSERT_TRUE(four.range.has_value());
  EXPECT_EQ(1, four.range->first);
  EXPECT_EQ(std::optional<std::string>("cli"), four.name);
  EXPECT_TRUE(four.clips.empty());

  // Each manifest value the command line replaced is noted, where it was
  // given, for a dry run to show.
  const std::vector<std::string> notes = {
      folder +
          "/m.json:3: fps 30 gives way to the command line's --fps 24 "
          "(job 1)",
      folder +
          "/m.json:3: fps 30 gives way to the command line's --fps 24 "
          "(job 3)",
      folder +
          "/m.json:8: fps 60 gives way to the command line's --fps 24 "
          "(job 2)",
      folder +
          "/m.json:11: clip x=0:3 gives way to the command line's "
          "--name cli --range 1:2 (job 4)",
      folder +
          "/m.json:3: fps 30 gives way to the command line's --fps 24 "
          "(job 4)"};
  EXPECT_EQ(std::multiset<std::string>(notes.begin(), notes.end()),
            std::multiset<std::string>(plan.notes.begin(), plan.notes.end()));

  // The command line's inputs go only to the jobs that name none.
  const Result<ExportPlan> filled =
      ParseManifest(R"({"jobs": [{"input": "own.bvh"}, {"fps": 50}]})",
                    folder + "/m.json", {{"input", "typed.bvh", ""}});
  ASSERT_TRUE(filled.ok()) << filled.error().message;
  ASSERT_EQ(2u, filled.value().jobs.size());
  EXPECT_EQ(std::vector<std::string>{folder + "/own.bvh"},
            filled.value().jobs[0].inputs);
  EXPECT_EQ(std::vector<std::string>{"typed.bvh"},
            filled.value().jobs[1].inputs);
  EXPECT_TRUE(filled.value().notes.empty());

  // Where each value came from, for messages.
  const Result<ExportPlan> late =
      ParseManifest("{\"jobs\": [\n {\"input\": \"a.bvh\",\n  \"fps\": -1}]}",
                    folder + "/m.json", {});
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(0u, late.error().message.find(folder + "/m.json:3: fps: '-1' is "
                                                   "not a frame rate"))
      << late.error().message;
}

TEST(Manifest, TheReferenceListsEverySettingAndRunsAsItIs) {
  const std::string reference = ManifestReference();
  const nlohmann::ordered_json document =
      nlohmann::ordered_json::parse(reference);
  ASSERT_TRUE(document.contains("defaults"));
  ASSERT_TRUE(document["jobs"].is_array());
  EXPECT_TRUE(document["jobs"].empty());
  const nlohmann::ordered_json& defaults = document["defaults"];
  // Every setting but those of the command line alone, with its help.
  for (const ExportSetting& setting : ExportSettings()) {
    SCOPED_TRACE(setting.name);
    EXPECT_EQ(!setting.Has(kCommandLineOnly), defaults.contains(setting.name));
    if (setting.Has(kCommandLineOnly)) continue;
    ASSERT_TRUE(defaults.contains("// " + setting.name));
    EXPECT_EQ(0u, defaults["// " + setting.name].get<std::string>().find(
                      setting.help));
  }
  // Defaults as a manifest gives them.
  EXPECT_TRUE(defaults["value-a"].is_null());  // the animation's own
  EXPECT_EQ(nlohmann::ordered_json("parent"), defaults["space"]);
  EXPECT_EQ(nlohmann::ordered_json("10m"), defaults["timeout"]);
  EXPECT_EQ(nlohmann::ordered_json(false), defaults["in-place"]);
  EXPECT_TRUE(defaults["fps"].is_null());
  EXPECT_TRUE(defaults["input"].is_null());

  // As it is: a run of nothing; with a job, the defaults of every setting.
  TempDir dir;
  const Result<ExportPlan> empty = ParseManifest(reference, dir / "m.json", {});
  ASSERT_TRUE(empty.ok()) << empty.error().message;
  EXPECT_TRUE(empty.value().jobs.empty());
  nlohmann::ordered_json withJob = document;
  withJob["jobs"].push_back({{"input", "a.bvh"}});
  const Result<ExportPlan> one =
      ParseManifest(withJob.dump(2), dir / "m.json", {});
  ASSERT_TRUE(one.ok()) << one.error().message;
  ASSERT_EQ(1u, one.value().jobs.size());
  const ExportOptions& job = one.value().jobs[0];
  const ExportOptions plain;
  EXPECT_EQ(std::vector<std::string>{dir / "a.bvh"}, job.inputs);
  EXPECT_EQ(plain.space, job.space);
  EXPECT_EQ(plain.timeoutSeconds, job.timeoutSeconds);
  EXPECT_EQ(plain.valueA, job.valueA);
  EXPECT_FALSE(job.fps || job.range || job.name || job.up || job.unitMetres);
  EXPECT_FALSE(job.inPlace || job.list || job.dryRun);
}

}  // namespace
}  // namespace kin::host
