// One export: import a file, choose its animation and bones, build the
// scene objects, call the plug-in, and put the result at its output path.
//
// The output appears only when the export succeeded (see output_files.h):
// a failed export leaves neither a partial file nor a damaged older one.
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
};

// Shared by the jobs of one run; the counters feed the progress line.
struct JobContext {
  const Importer* importer = nullptr;
  const Plugin* plugin = nullptr;
  std::atomic<int64_t>* framesPosed = nullptr;  // may be null
  std::atomic<int64_t>* framesTotal = nullptr;  // may be null
};

// Exports `input` to `output` as `options` say. Never throws: every failure
// is the result's status. Safe on untrusted files, and from several threads
// at once.
JobResult RunExportJob(const ExportOptions& options, const std::string& input,
                       const std::string& output, const JobContext& context);

}  // namespace kin::host

#endif  // KIN_HOST_EXPORT_JOB_H_
