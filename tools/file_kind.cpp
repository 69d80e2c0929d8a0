/*
 * Decides whether an input given to a KIN-reading command is really a source animation file, so
 * the error can point to kin export instead. For a named file, LooksLikeKin compares the first
 * four bytes with kContainerTag. Only when that fails does SourceFormatOf ask the host's format
 * tests, and CheckNotSourceFile joins the two. For standard input, CheckNotSourceStart does the
 * same on bytes already read. Without KIN_HAVE_EXPORT no format is recognised, so both checks
 * always succeed.
 */
#include "tools/file_kind.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/regular_file.h"
#include "chunkfile/format.h"
#if defined(KIN_HAVE_EXPORT)
#include "host/import/file_importer.h"
#endif

namespace kin::tools {

bool LooksLikeKin(const std::string& path) {
  // Never waits: a FIFO or a device is refused here, and then by the
  // reader with its own message.
  Result<OpenedFile> opened = OpenRegularFile(path);
  if (!opened) return true;
  char tag[4] = {};
  ssize_t got;
  // Retries a read interrupted by a signal. One read may still return fewer than four bytes.
  do {
    got = read(opened.value().fd, tag, sizeof tag);
  } while (got < 0 && errno == EINTR);
  close(opened.value().fd);
  // An empty file or a failed read (got <= 0) counts as KIN, leaving the reader to report it. A
  // short read of 1 to 3 bytes counts as not KIN.
  if (got <= 0) return true;
  return got == static_cast<ssize_t>(sizeof tag) &&
         std::memcmp(tag, kContainerTag, sizeof tag) == 0;
}

std::string SourceFormatOf([[maybe_unused]] const std::string& path) {
#if defined(KIN_HAVE_EXPORT)
  // In the order `kin export` tries them.
  if (host::IsFbxFile(path)) return "FBX";
  if (host::IsColladaFile(path)) return "COLLADA";
  if (host::IsBvhFile(path)) return "BVH";
  if (host::IsIqmFile(path)) return "IQM";
  if (host::IsGltfFile(path)) return "glTF";
#endif
  return "";
}

Status CheckNotSourceFile(const std::string& path) {
  if (LooksLikeKin(path)) return {};
  const std::string format = SourceFormatOf(path);
  if (format.empty()) return {};
  return InvalidInput(path + ": not a KIN file (it looks like " + format +
                      "): to make one, run kin export " + path);
}

Status CheckNotSourceStart([[maybe_unused]] const std::string& start,
                           [[maybe_unused]] const std::string& label) {
#if defined(KIN_HAVE_EXPORT)
  // Keeps the sniff size given to callers equal to what the host's detection reads, so a mismatch
  // fails the build.
  static_assert(kSniffBytes == host::kSourceSniffBytes);
  // The tag's terminating null is left out of the comparison. A start shorter than the tag
  // compares unequal and goes on to the format test.
  if (start.compare(0, sizeof kContainerTag - 1, kContainerTag) == 0) return {};
  const std::string format = host::SourceFormatOfStart(start);
  if (format.empty()) return {};
  return InvalidInput(label + ": not a KIN file (it looks like " + format +
                      "): to make one, save it as a file and run kin export "
                      "FILE");
#else
  return {};
#endif
}

}  // namespace kin::tools
