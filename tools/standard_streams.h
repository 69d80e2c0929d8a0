// Standard input and standard output as the files of a command, named "-"
// on its command line: `kin info -` reads the KIN file piped into it, and
// `-o -` writes a command's one output to standard output.
//
// Standard input is copied first into an unnamed temporary file in the
// system's temporary directory (TMPDIR, else /tmp), which the reader then
// reads as any file: at random, in bounded memory, whatever the length. The
// file has no name, so it vanishes with the process, however it ends.
//
// Output to standard output ignores SIGPIPE while it writes, so that a
// reader that went away (`kin export walk.bvh -o - | head -c 10`) makes
// the write fail with a message instead of ending kin without one.
#ifndef KIN_TOOLS_STANDARD_STREAMS_H_
#define KIN_TOOLS_STANDARD_STREAMS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "base/result.h"

namespace kin::tools {

// How a command line names standard input or standard output.
inline constexpr const char* kStandardStreamArgument = "-";

// How messages and reports name them.
inline constexpr const char* kStandardInputName = "standard input";
inline constexpr const char* kStandardOutputName = "standard output";

// Whether `argument` is "-".
bool NamesStandardStream(const std::string& argument);

// The most standard input may hold: twice the 2 GiB a KIN file can be, so
// that a stream without an end is refused before it fills the disk.
inline constexpr uint64_t kMaxStandardInputBytes = uint64_t{4} << 30;

// Copies everything that can be read from `fd` into a new unnamed file in
// the temporary directory, and returns that file open for reading from its
// start, with its size; the caller closes it. Fails (I/O, the message
// starting with `label`) when `fd` cannot be read, when it ends before a
// byte, when it holds more than `largestBytes`, and when the temporary
// file cannot be made or written (naming the directory).
Result<OpenedFile> SpoolToTemporaryFile(int fd, uint64_t largestBytes,
                                        const std::string& label);

// Standard input spooled as above, for a command that reads one KIN file.
// Fails (usage) when standard input is a terminal, saying to pipe a file
// into it, and as `SpoolToTemporaryFile`.
Result<OpenedFile> SpoolStandardInput();

// Fails (usage) when "-" is given more than once among `files`: standard
// input can be read once.
Status CheckStandardInputOnce(const std::vector<std::string>& files);

// Fails (usage) when standard output is a terminal and `binary` is true,
// saying to redirect it or to give -o FILE; text may go to a terminal.
Status CheckStandardOutputFor(bool binary);

// Writes all of `bytes` to standard output. Fails (I/O) when a write fails,
// with the system's reason ("Broken pipe" when nobody reads any more,
// "File too large", "No space left on device").
Status WriteStandardOutput(const std::string& bytes);

// Copies the rest of the file open as `fd` to standard output. Fails (I/O)
// as `WriteStandardOutput` does, and when `fd` cannot be read.
Status CopyToStandardOutput(int fd);

}  // namespace kin::tools

#endif  // KIN_TOOLS_STANDARD_STREAMS_H_
