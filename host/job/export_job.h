// One input's export: import a file, choose its animations (one, every one
// a glob matches, or the --clip cuts of one) and its bones, build the scene
// objects, and call the plug-in once per output, each time on a new file of
// its own in a private directory the caller made.
//
// The job writes only into that directory; the caller puts its files at
// their outputs when the job succeeded and removes them either way (see
// output_files.h), so that a failed export leaves neither a partial file
// nor a damaged older one. Every output of an input has the
// same skeleton. `kin export` runs each job in a child process
// (job_process.h).
#ifndef KIN_HOST_JOB_EXPORT_JOB_H_
#define KIN_HOST_JOB_EXPORT_JOB_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/base/axes.h"
#include "host/job/export_options.h"
#include "host/job/plugin_loader.h"
#include "host/source/importer.h"

namespace kin::host {

// One file of a job: what it wrote, or in a dry run would write.
struct JobOutput {
  std::string output;     // the output path
  std::string file;       // its name in the job's directory; empty: none
  std::string animation;  // the animation it comes from
  std::string name;       // the name stored in it
  FrameRange range;       // its frames
  double fps = 0;         // the rate the frames were sampled at
  // Where a rate not given by --fps comes from, after "24 fps": ", from the
  // key spacing", " (the file states no rate: the default)"; empty for a
  // rate given or stated by the file (`RateOrigin`).
  std::string rateOrigin;
  int bones = 0;
  int64_t frames = 0;
  // The output's up axis, as kin view starts its page with: the source's
  // (as the file states it, or --source-up) turned as --up asks.
  SignedAxis up{1, 1};
  // More for the result line: the axes and unit, what --in-place removed.
  std::string details;
  // Which animation of a file of several ("animation 'Walk' of the file's
  // 3 (--list names them)"); empty for a file of one.
  std::string among;
};

struct JobResult {
  std::string input;
  // Ok, or why the export failed; the message starts with the input.
  Status status;
  std::vector<std::string> warnings;  // what was lost or assumed, even on
                                      // failure
  std::vector<JobOutput> outputs;     // in the order of the animations or
                                      // the clips
  // Every output existed, so nothing was exported (`skipExisting`); the
  // outputs name them, without files.
  bool skipped = false;
};

// Where the outputs of a job go.
struct JobOutputs {
  // The output of an input with one output (`ResolveOutputPaths`).
  std::string plain;
  // Each output named after its clip, beside `plain` (`ClipOutputPath`).
  bool byClip = false;
  // Where the files are written: an existing private directory, where no
  // file of the job's names is yet; empty for a dry run, which writes
  // nothing.
  std::string directory;
  // With it, the k-th output's file is `<filePrefix><k>`, so that the jobs
  // of several inputs may share the directory; without it, the file has
  // its output's file name.
  std::string filePrefix;
  // Export nothing when every output exists already (--skip-existing):
  // the job imports the input to learn its outputs, and the result says
  // `skipped`.
  bool skipExisting = false;
};

// What a job is doing, for whoever watches it.
enum JobStage : int {
  kImporting = 0,  // reading the input
  kExporting = 1,  // sampling the poses and writing the file
};

// What a job works with; the counters feed the progress line.
struct JobContext {
  const Importer* importer = nullptr;
  const Plugin* plugin = nullptr;
  std::atomic<int64_t>* framesPosed = nullptr;  // may be null
  std::atomic<int64_t>* framesTotal = nullptr;  // may be null
  std::atomic<int>* stage = nullptr;            // a `JobStage`; may be null
};

// Exports `input` as `options` say, into `outputs.directory`. Fails (usage)
// when --clip is given and the animation selector matches several, when a
// clip ends past the animation's last frame, or when two outputs would
// have one name. Never throws: every failure is the result's status. After
// a failure the directory may hold files and parts of files. Safe on
// untrusted files, and from several threads at once.
JobResult RunExportJob(const ExportOptions& options, const std::string& input,
                       const JobOutputs& outputs, const JobContext& context);

}  // namespace kin::host

#endif  // KIN_HOST_JOB_EXPORT_JOB_H_
