#include "host/run/output_commit.h"

#include "host/run/scratch_directories.h"

namespace kin::host {

Status ClaimOutputs(OutputClaims& claims, size_t index,
                    const JobResult& result) {
  for (const JobOutput& output : result.outputs) {
    Status claimed = claims.Claim(output.output, index, result.input);
    if (!claimed) {
      claims.Release(index);
      return WithContext(result.input, std::move(claimed).error());
    }
  }
  return {};
}

void CommitOutputs(TemporaryDirectory& scratch, size_t index,
                   JobResult& result) {
  size_t committed = 0;
  if (result.status) {
    for (const JobOutput& output : result.outputs) {
      Status put = scratch.Commit(output.file, output.output);
      if (!put) {
        result.status = WithContext(result.input, std::move(put).error());
        break;
      }
      ++committed;
    }
  }
  if (committed < result.outputs.size() || !result.status) {
    ScratchDirectories::RemoveFiles(scratch, index, committed);
  }
}

}  // namespace kin::host
