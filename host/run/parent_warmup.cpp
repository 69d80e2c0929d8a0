#include "host/run/parent_warmup.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace kin::host {

void BindFileStreamCalls(const std::string& directory) {
  // Under a limit on the size of files, even this small file could pass it
  // and bring SIGXFSZ on the run itself.
  rlimit size{};
  if (getrlimit(RLIMIT_FSIZE, &size) != 0 || size.rlim_cur != RLIM_INFINITY) {
    return;
  }
  const std::string path = directory + "/warm-up";
  {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream) return;
    // A write past what the stream buffers takes the path a plug-in's
    // block writes take; a seek and a second write the path of its headers.
    static const char kBlock[4096] = {};
    stream.write(kBlock, 1);
    stream.write(kBlock, sizeof kBlock);
    stream.seekp(0);
    stream.write(kBlock, 1);
    stream.seekp(0, std::ios::end);
    stream.flush();
    // Setting a stream's buffer, as the plug-in's stream does with its own.
    static_cast<std::ios&>(stream).rdbuf(stream.rdbuf());
  }
  unlink(path.c_str());
}

}  // namespace kin::host
