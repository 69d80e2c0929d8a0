// The importer interface: turns an animation file into a `SourceScene`.
//
// The host logic talks to importers only through this interface, so tests can
// hand it a scene built in code and the real importer stays a thin adapter.
#ifndef KIN_HOST_SOURCE_IMPORTER_H_
#define KIN_HOST_SOURCE_IMPORTER_H_

#include <string>

#include "base/result.h"
#include "host/source/source_scene.h"

namespace kin::host {

class Importer {
 public:
  virtual ~Importer() = default;
  // Reads the file at `path`. Fails with invalid input, and a reason a
  // person can act on (without the path, which the caller adds), when the
  // file cannot be parsed. Safe on untrusted files, and safe to call from
  // several threads at once.
  virtual Result<SourceScene> Import(const std::string& path) const = 0;

  // Whether the file at `path` goes to a reader that checks every count,
  // offset and length it reads before use, told by the name alone. Such
  // files may share a process with one another (see host/run/job_groups.h);
  // false, the default, keeps a file to a process of its own.
  virtual bool ChecksEveryRead(const std::string& path) const {
    (void)path;
    return false;
  }
};

}  // namespace kin::host

#endif  // KIN_HOST_SOURCE_IMPORTER_H_
