// The manifest of `kin export --config FILE.json`: a project's conversions
// in one file.
//
//   {"defaults": {"output": "out/", "axes": "unreal", "units": "cm"},
//    "jobs": [{"input": "hero.fbx", "animation": "*"},
//             {"input": ["a.bvh", "b.bvh"], "fps": 60}]}
//
// Every key of "defaults" and of a job is the long name of a setting
// (export_settings.h), read from the same declarations as the command
// line: a text, a number or a boolean as the declaration takes, a list
// where it may be repeated, null for not given; a key starting with "//"
// is a comment, anywhere. Paths are relative to the manifest's folder, and
// an input holding '*', '?' or '[' that names no file is a glob for the
// files it matches. The settings of the whole run (`kWholeRun`) may be
// given only in "defaults".
//
// The levels, from the lowest: each setting's default, "defaults", the
// job, the command line. A key given at a level takes the place of what
// the levels below gave for it (a list as a whole) and for the settings it
// replaces (--units and --scale, --axes and --up or --handedness, --clip
// and --range or --name): `kin export --config m.json --fps 60` exports
// every job at 60 fps, whatever the manifest says. Inputs are the
// exception: the command line's go only to the jobs that name none.
#ifndef KIN_HOST_JOB_EXPORT_MANIFEST_H_
#define KIN_HOST_JOB_EXPORT_MANIFEST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/job/export_options.h"

namespace kin::host {

// A manifest is a short file; larger ones are refused unread.
inline constexpr uint64_t kMaxManifestBytes = 16 << 20;

// The run that the manifest `text` asks for under `commandLine` (the
// values the command line gave, its inputs as "input" values; --config
// and the other settings only the command line takes are left out). The
// plan's `notes` say each manifest value the command line replaced.
// `path` names the manifest in messages, and its folder is where relative
// paths start. Fails (usage) on anything that is not a manifest, with a
// message naming the file, the line and the key ("m.json:7: fps: expected
// a number, not a text"); with the error of a value that does not pass its
// check, after the same origin; and when a job has no input.
Result<ExportPlan> ParseManifest(const std::string& text,
                                 const std::string& path,
                                 const std::vector<SettingValue>& commandLine);

// Reads the manifest at `path` and parses it as `ParseManifest` does.
// Fails (I/O) when it cannot be read or is no regular file, (usage) when
// it is larger than `kMaxManifestBytes`.
Result<ExportPlan> ReadManifest(const std::string& path,
                                const std::vector<SettingValue>& commandLine);

// A manifest of every setting a manifest takes, in "defaults", each with
// its default (null where it has none; false for a switch) and its help
// under "// NAME", with no job: valid JSON that runs as it is.
std::string ManifestReference();

}  // namespace kin::host

#endif  // KIN_HOST_JOB_EXPORT_MANIFEST_H_
