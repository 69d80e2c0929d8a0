// `kin export INPUT -o -`: the one output of a run written to standard
// output, for a pipe (`kin export walk.bvh -o - | kin info -`).
//
// The export runs as every export does (the runner, a child process for
// the input, its limits and the stop signals), into a private directory
// under the system's temporary directory; the output is then copied to
// standard output and removed. Standard output carries the KIN file and
// nothing else: the result and summary lines go to stderr with the
// warnings and errors, naming "standard output" as the output.
#ifndef KIN_TOOLS_EXPORT_TO_STDOUT_H_
#define KIN_TOOLS_EXPORT_TO_STDOUT_H_

#include "host/job/export_options.h"
#include "host/run/export_runner.h"
#include "host/source/importer.h"

namespace kin::tools {

// Whether a job of `plan` gives "-" as its output.
bool WritesToStandardOutput(const host::ExportPlan& plan);

// Runs `plan`, which `WritesToStandardOutput`, as above. Fails (usage)
// before any input is read when the run may write more than one output
// (several jobs, several inputs, several --clips, or an --animation glob),
// saying to give a directory, or when standard output is a terminal; (I/O)
// when the copy to standard output fails (a closed pipe, a full disk),
// leaving no temporary file; else as the export. A --list or a --dry-run
// writes no output and runs as it always does (after the same checks).
RunOutcome ExportToStandardOutput(host::ExportPlan plan,
                                  const host::Importer& importer,
                                  host::RunnerSettings settings);

}  // namespace kin::tools

#endif  // KIN_TOOLS_EXPORT_TO_STDOUT_H_
