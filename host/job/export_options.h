// The options of one `kin export` run, and parsers for the text forms of
// their values.
//
// `ExportOptions` is what a run is given, however it was given (command
// line or manifest); `export_settings.h` declares how each member is named,
// defaulted, described and checked. Every parser is safe on any text: it
// returns the value, or a usage error whose message says what was expected,
// and never throws or reads past the text.
#ifndef KIN_HOST_JOB_EXPORT_OPTIONS_H_
#define KIN_HOST_JOB_EXPORT_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/frame_rate.h"
#include "base/result.h"
#include "host/pose/host_scene.h"
#include "host/pose/pose_sampler.h"

namespace kin::host {

// What --loop asks of each output (loop_ends.h).
enum class LoopMode {
  kOff,       // the clip as it is
  kSeamless,  // --loop: drop a last frame that repeats the first; refuse a
              // clip whose ends differ
  kForce,     // --loop=force: loop it anyway, warning of the jump
};

struct FrameRange {
  int32_t first = 0;
  int32_t last = 0;  // inclusive
};

// A named cut of the chosen animation (`--clip NAME=A:B`): an output of its
// own, whose stored name is `name` and whose frames are frames A to B of
// the whole animation.
struct ClipCut {
  std::string name;
  FrameRange frames;
};

// One value given for a setting.
struct SettingValue {
  std::string name;    // a declared setting's name
  std::string text;    // the value; "true" or "false" for a switch
  std::string origin;  // where it was given, for messages; empty: "--NAME"
};

// Defaults are those the settings declare (see `ExportSettings`); a
// default-constructed value holds the same ones.
struct ExportOptions {
  std::vector<std::string> inputs;
  std::string output;  // a file, a directory, or empty for the current one
  bool list = false;   // list each input's animations, export nothing
  // A name, an index or a glob (see `IsAnimationPattern`); empty for the
  // first animation.
  std::string animation;
  std::vector<ClipCut> clips;       // --clip: outputs cut from the animation
  std::optional<double> fps;        // unset: the file's own rate, else 30
  std::optional<FrameRange> range;  // unset: the whole animation
  std::optional<std::string> name;  // unset: the animation's, else the stem
  std::vector<EventSpec> events;
  // Unset: the animation's own (SourceAnimation), else 0.
  std::optional<uint32_t> valueA;
  std::optional<uint32_t> valueB;
  Space space = Space::kParent;
  // The output's axes and unit; unset: the source's own.
  std::optional<int> up;  // 1 for +Y up, 2 for +Z up
  std::optional<bool> rightHanded;
  std::optional<double> unitMetres;  // --units
  std::optional<double> scale;       // --scale, instead of --units
  // The source's, for files that state none (BVH).
  std::optional<int> sourceUp;
  std::optional<double> sourceUnitMetres;
  bool inPlace = false;  // the root's horizontal motion removed
  LoopMode loop = LoopMode::kOff;
  std::string root;                  // a bone to make the root; empty: none
  std::vector<std::string> exclude;  // patterns of bones to leave out
  unsigned jobs = 0;                 // 0: one per core
  // What one input's process may use: memory in bytes (0: the machine's
  // memory shared among the jobs, see `job_limits.h`) and seconds.
  uint64_t maxMemory = 0;
  uint32_t timeoutSeconds = 600;
  bool quiet = false;
  // Say every warning, not each kind once with a count at the end.
  bool verbose = false;
  // Skip an input whose every output exists already.
  bool skipExisting = false;
  std::string pluginPath;        // empty: the plug-in beside the executable
  bool dryRun = false;           // import and name the outputs, write nothing
  std::string config;            // a manifest to run; empty: none
  bool configReference = false;  // print a manifest of every setting
  // The values given (not the defaults), in the order applied.
  std::vector<SettingValue> given;
};

// A run: jobs of inputs, each with its own options (a manifest's jobs, or
// the command line's one).
struct ExportPlan {
  // The settings of the run itself (--jobs, --quiet, --list, --dry-run,
  // --plugin: those `export_settings.h` marks `kWholeRun`) are read from
  // here, never from the jobs.
  ExportOptions run;
  std::vector<ExportOptions> jobs;
  // Each value of a manifest that the command line took the place of, as
  // "m.json:7: fps 30 gives way to the command line's --fps 60 (job 2)".
  std::vector<std::string> notes;
  // What the manifest made of what it did not say as it should ("m.json:3:
  // warning: key 'FPS' read as 'fps'"), one line each.
  std::vector<std::string> warnings;
};

// The most exports run at once.
inline constexpr unsigned kMaxJobs = 1024;

// Whether an --animation value is a glob: it holds '*', '?' or '['.
bool IsAnimationPattern(const std::string& selector);

// Any text, as it is.
Result<std::string> ParseText(const std::string& text);

// "true", "false", "1" or "0".
Result<bool> ParseSwitch(const std::string& text);

// An opaque 32-bit word: decimal ("42") or hexadecimal ("0x2A"), from 0 to
// 4294967295.
Result<uint32_t> ParseWord(const std::string& text);

// A 32-bit signed frame number in decimal, optionally with a leading '-'.
Result<int32_t> ParseFrame(const std::string& text);

// "A:B" with A <= B; B may not be the largest int32 value, past which no
// frame loop can step.
Result<FrameRange> ParseRange(const std::string& text);

// "NAME=A:B": a non-empty NAME (up to the last '=') and a range as for
// `ParseRange` that starts at frame 0 or later.
Result<ClipCut> ParseClip(const std::string& text);

// "FRAME:NAME" or "FRAME:NAME:VALUE"; NAME may be empty but holds no ':'.
Result<EventSpec> ParseEvent(const std::string& text);

// "parent" or "model".
Result<Space> ParseSpace(const std::string& text);

// --loop: "true" or "1" (the switch alone), "force", or "false" or "0".
Result<LoopMode> ParseLoop(const std::string& text);

// "y" or "z": the index of that axis (1 or 2).
Result<int> ParseUpAxis(const std::string& text);

// "right" or "left": true for right-handed.
Result<bool> ParseHandedness(const std::string& text);

// A positive finite factor, such as 0.01 or 100.
Result<double> ParseScale(const std::string& text);

// A number of exports at once, 1 to `kMaxJobs`.
Result<unsigned> ParseJobs(const std::string& text);

// An amount of memory in bytes: a whole number, alone (bytes) or followed
// by K, M, G or T (powers of 1024, optionally written KiB, KB, ...), from
// `kMinMemory` to `kMaxMemory`: "512M", "4G", "1536MiB".
Result<uint64_t> ParseMemorySize(const std::string& text);

inline constexpr uint64_t kMinMemory = uint64_t{1} << 20;
inline constexpr uint64_t kMaxMemory = uint64_t{1} << 50;

// A time in whole seconds: a number alone (seconds) or followed by s, m or
// h, from 1 second to `kMaxTimeoutSeconds`: "90", "90s", "10m", "2h".
Result<uint32_t> ParseDuration(const std::string& text);

inline constexpr uint32_t kMaxTimeoutSeconds = 7 * 24 * 3600;

// Events from JSON text: an array of objects (or an object whose "events"
// member is one), each {"frame": int, "name": text, "value": int or text as
// for ParseWord (optional, default 0)}. `source` names the text in errors,
// which are of kind invalid input.
Result<std::vector<EventSpec>> ParseEventsJson(const std::string& text,
                                               const std::string& source);

// Reads and parses the events file at `path` (at most `kMaxEventsFileBytes`
// bytes). Fails with kind I/O when it cannot be read or is not a regular
// file, and invalid input when it is too large or malformed.
Result<std::vector<EventSpec>> ReadEventsFile(const std::string& path);

// Reads the regular file at `path`, refusing it with `tooLarge` when it
// holds more than `limit` bytes. Fails with kind I/O when it cannot be
// read or is not a regular file.
Result<std::string> ReadSmallFile(const std::string& path, uint64_t limit,
                                  const Error& tooLarge);

// An events file is a short list; larger files are refused unread.
inline constexpr uint64_t kMaxEventsFileBytes = 16 << 20;

}  // namespace kin::host

#endif  // KIN_HOST_JOB_EXPORT_OPTIONS_H_
