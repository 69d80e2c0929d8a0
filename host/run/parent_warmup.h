// Work the parent of `kin export` does once so that no child does it
// again.
//
// Every job process is forked from the parent and starts with the parent's
// memory as it was. The C++ library looks up the C library calls of its
// file streams (opening, writing, seeking, closing) only the first time a
// stream makes them, and the parent writes no file through a stream of its
// own: so every child looked them up anew, about twenty look-ups through
// every loaded library, and copied the pages those look-ups write. Made
// once in the parent, before its first child, the look-ups are inherited
// with its memory.
#ifndef KIN_HOST_RUN_PARENT_WARMUP_H_
#define KIN_HOST_RUN_PARENT_WARMUP_H_

#include <string>

namespace kin::host {

// Writes a small file (4 KiB) into the directory `directory` (one the run
// owns) through a file stream, seeks in it, closes and removes it. Does
// nothing under a limit on the size of files (RLIMIT_FSIZE), and nothing
// more when the file cannot be made: the children then make the look-ups
// themselves, as before, and lose nothing else.
void BindFileStreamCalls(const std::string& directory);

}  // namespace kin::host

#endif  // KIN_HOST_RUN_PARENT_WARMUP_H_
