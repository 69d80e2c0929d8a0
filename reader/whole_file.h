// Reading a whole input file into memory, for the readers of formats that
// are parsed from one buffer (FBX, COLLADA, IQM).
//
// The file must be a regular file no larger than the reader accepts: the
// size is checked before anything is allocated or read, so a huge or
// special file is refused at once. Messages name no path: the caller
// already says which input it reads.
#ifndef KIN_READER_WHOLE_FILE_H_
#define KIN_READER_WHOLE_FILE_H_

#include <cstdint>
#include <functional>
#include <string>

#include "reader/result.h"

namespace kin {

// Returns every byte of the regular file `path` (fewer when the file
// shrinks while it is read). Fails with kind `kIo` when the file cannot be
// opened or read or is not a regular file ("cannot open the file: ...",
// "cannot read the file: ..."), and with the error `tooLarge(size)` when
// it has more than `largestBytes` bytes; nothing is read then.
Result<std::string> ReadWholeFile(
    const std::string& path, uint64_t largestBytes,
    const std::function<Error(uint64_t size)>& tooLarge);

}  // namespace kin

#endif  // KIN_READER_WHOLE_FILE_H_
