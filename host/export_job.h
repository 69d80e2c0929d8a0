// One export: import a file, choose its animation and bones, build the
// scene objects, and call the plug-in on a file the caller made for it.
//
// The job writes only into that file; the caller puts it at the output
// path when the job succeeded and removes it otherwise (see
// output_files.h), so that a failed export leaves neither a partial file
// nor a damaged older one. `kin export` runs each job in a process of its
// own (job_process.h).
#ifndef KIN_HOST_EXPORT_JOB_H_
#define KIN_HOST_EXPORT_JOB_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/export_options.h"
#include "host/importer.h"
#include "host/plugin_loader.h"
#include "reader/result.h"

namespace kin::host {

struct JobResult {
  std::string input;
  std::string output;
  // Ok, or why the export failed; the message starts with the input.
  Status status;
  std::vector<std::string> warnings;  // what was lost or assumed, even on
                                      // failure
  std::string animation;              // the exported animation's name
  int bones = 0;
  int64_t frames = 0;
  double fps = 0;  // the rate the frames were sampled at, once known
  // More for the result line: the axes and unit, what --in-place removed.
  std::string details;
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

// Exports `input` as `options` say, into `writeTo`: an existing file, the
// temporary stand-in for `output` (which names the export in messages).
// Never throws: every failure is the result's status. After a failure
// `writeTo` may hold part of a file. Safe on untrusted files, and from
// several threads at once.
JobResult RunExportJob(const ExportOptions& options, const std::string& input,
                       const std::string& output, const std::string& writeTo,
                       const JobContext& context);

}  // namespace kin::host

#endif  // KIN_HOST_EXPORT_JOB_H_
