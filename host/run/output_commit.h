// Putting an input's outputs in place at the end of its job: claiming them
// against the other inputs of the run, then renaming each from the private
// directory the job wrote it in over its output.
#ifndef KIN_HOST_RUN_OUTPUT_COMMIT_H_
#define KIN_HOST_RUN_OUTPUT_COMMIT_H_

#include <cstddef>

#include "base/result.h"
#include "host/job/export_job.h"
#include "host/job/output_files.h"

namespace kin::host {

// Claims every output of `result`, the job of input `index`, in `claims`.
// Fails (usage, the message starting with `result.input`) when another
// input of the run claimed one of them; the input's claims are then given
// up.
Status ClaimOutputs(OutputClaims& claims, size_t index,
                    const JobResult& result);

// Renames each output of `result`, the job of input `index`, from
// `scratch` over its output, in order, when the job succeeded; on the first
// rename that fails, sets `result.status` to its error (the message
// starting with `result.input`) and renames no more. Then removes from
// `scratch` every file of the input that was not put in place.
void CommitOutputs(TemporaryDirectory& scratch, size_t index,
                   JobResult& result);

}  // namespace kin::host

#endif  // KIN_HOST_RUN_OUTPUT_COMMIT_H_
