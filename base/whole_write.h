// Writing a whole buffer to a file descriptor: write(2) may take fewer
// bytes than asked, or be interrupted by a signal before any. POSIX.
#ifndef KIN_BASE_WHOLE_WRITE_H_
#define KIN_BASE_WHOLE_WRITE_H_

#include <cstddef>
#include <string>

namespace kin {

// Writes all `size` bytes at `data` to `fd`, again after a partial write or
// an interruption. Returns 0, or the errno of the write that failed (EIO
// for a write that took no byte and gave no error).
int WriteAll(int fd, const char* data, size_t size);

// The same for every byte of `bytes`.
int WriteAll(int fd, const std::string& bytes);

}  // namespace kin

#endif  // KIN_BASE_WHOLE_WRITE_H_
