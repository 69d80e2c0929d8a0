#include "host/import/gltf/gltf_loader.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/errno_text.h"
#include "base/regular_file.h"
#include "host/import/gltf/gltf_container.h"
#include "host/import/gltf/gltf_json.h"

namespace kin::host {
namespace {

// The longest piece of a tinygltf message kept: its messages may quote a
// whole data URI.
constexpr size_t kMaxReasonLength = 200;
// The longest buffer file name quoted in a message (a damaged data URI is
// taken for a file name).
constexpr size_t kMaxNameLength = 80;

// Reads all `size` bytes of the open regular file `fd` into `out`. Returns
// an empty string, or why it failed.
std::string ReadAll(int fd, uint64_t size, std::string* out) {
  out->resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, out->data() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrnoText(errno);
    if (got == 0) return "the file ended early";
    done += static_cast<size_t>(got);
  }
  return "";
}

// What the file callbacks know and what went wrong in them.
struct FileAccess {
  std::string folder;  // the glTF file's folder, absolute, ending in '/'
  uint64_t largestBuffer = 0;
  std::string ioFailure;  // the first file that could not be read, and why
};

std::string Relative(const std::string& path, const FileAccess& access) {
  return path.rfind(access.folder, 0) == 0 ? path.substr(access.folder.size())
                                           : path;
}

// Notes the first buffer file that cannot be opened. `message` starts with
// the path, as `OpenRegularFile` words it.
void NoteFailure(const std::string& path, const std::string& message,
                 FileAccess* access) {
  if (!access->ioFailure.empty()) return;
  std::string name = Relative(path, *access);
  if (name.size() > kMaxNameLength) {
    name = name.substr(0, kMaxNameLength) + "...";
  }
  access->ioFailure =
      "buffer file '" + name + "'" +
      (message.rfind(path, 0) == 0 ? message.substr(path.size()) : message);
}

bool BufferFileExists(const std::string& path, void* user) {
  auto* access = static_cast<FileAccess*>(user);
  // tinygltf also looks in the current directory: never there. A buffer
  // without a URI names the folder itself.
  if (path.rfind(access->folder, 0) != 0 || path == access->folder) {
    return false;
  }
  Result<OpenedFile> opened = OpenRegularFile(path);
  if (!opened) {
    NoteFailure(path, opened.error().message, access);
    return false;
  }
  close(opened.value().fd);
  return true;
}

std::string KeepPath(const std::string& path, void*) { return path; }

bool ReadBufferFile(std::vector<unsigned char>* out, std::string* err,
                    const std::string& path, void* user) {
  auto* access = static_cast<FileAccess*>(user);
  Result<OpenedFile> opened = OpenRegularFile(path);
  if (!opened) {
    NoteFailure(path, opened.error().message, access);
    return false;
  }
  const OpenedFile file = opened.value();
  if (file.size > access->largestBuffer) {
    close(file.fd);
    *err +=
        std::to_string(file.size) + " bytes, more than any buffer's byteLength";
    return false;
  }
  std::string bytes;
  const std::string failure = ReadAll(file.fd, file.size, &bytes);
  close(file.fd);
  if (!failure.empty()) {
    NoteFailure(path, path + ": cannot read: " + failure, access);
    return false;
  }
  out->assign(bytes.begin(), bytes.end());
  return true;
}

// tinygltf's messages as one line: each line trimmed and shortened,
// joined with "; ", and buffer files named relative to `folder` (the glTF
// file's), so that no message names the input's path.
std::string OneLine(std::string text, const std::string& folder) {
  for (size_t at; (at = text.find(folder)) != std::string::npos;) {
    text.erase(at, folder.size());
  }
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    while (!part.empty() &&
           (part.back() == ' ' || part.back() == '\r' || part.back() == '.')) {
      part.pop_back();
    }
    if (part.size() > kMaxReasonLength) {
      part = part.substr(0, kMaxReasonLength) + "...";
    }
    if (!part.empty()) line += (line.empty() ? "" : "; ") + part;
    start = end + 1;
  }
  return line;
}

// The input file's bytes. Fails (I/O) without naming the path.
Result<std::string> ReadInput(const std::string& path) {
  Result<OpenedFile> opened = OpenRegularFile(path);
  if (!opened) {
    const std::string& message = opened.error().message;
    return IoError(message.rfind(path + ": ", 0) == 0
                       ? message.substr(path.size() + 2)
                       : message);
  }
  const OpenedFile file = opened.value();
  if (file.size > UINT_MAX) {
    close(file.fd);
    return InvalidInput("the file is larger than 4 GiB");
  }
  std::string bytes;
  const std::string failure = ReadAll(file.fd, file.size, &bytes);
  close(file.fd);
  if (!failure.empty()) return IoError("cannot read: " + failure);
  return bytes;
}

}  // namespace

Result<LoadedGltf> LoadGltf(const std::string& path) {
  Result<std::string> read = ReadInput(path);
  if (!read) return std::move(read).error();
  const std::string& bytes = read.value();

  const bool binary = HasGlbMagic(bytes);
  std::string_view json = bytes;
  std::optional<std::string_view> bin;
  if (binary) {
    Result<GlbParts> parts = SplitGlb(bytes);
    if (!parts) return std::move(parts).error();
    json = parts.value().json;
    bin = parts.value().bin;
  }
  Result<PreparedGltfJson> prepared = PrepareGltfJson(json);
  if (!prepared) return std::move(prepared).error();

  FileAccess access;
  access.folder = std::filesystem::absolute(path).parent_path().string();
  if (access.folder.empty() || access.folder.back() != '/') {
    access.folder += '/';
  }
  access.largestBuffer = prepared.value().largestBuffer;
  tinygltf::TinyGLTF parser;
  parser.SetFsCallbacks(
      {&BufferFileExists, &KeepPath, &ReadBufferFile, nullptr, &access});

  LoadedGltf loaded;
  std::string err, warn;
  bool ok = false;
  if (binary) {
    Result<std::string> glb = JoinGlb(prepared.value().text, bin);
    if (!glb) return std::move(glb).error();
    // The joined copy holds all that is still needed of the file's bytes:
    // they go before tinygltf copies the binary chunk once more.
    std::string().swap(read.value());
    ok = parser.LoadBinaryFromMemory(
        &loaded.model, &err, &warn,
        reinterpret_cast<const unsigned char*>(glb.value().data()),
        static_cast<unsigned int>(glb.value().size()), access.folder);
  } else {
    const std::string& text = prepared.value().text;
    if (text.size() > UINT_MAX) {
      return InvalidInput("the JSON is larger than 4 GiB");
    }
    ok = parser.LoadASCIIFromString(&loaded.model, &err, &warn, text.data(),
                                    static_cast<unsigned int>(text.size()),
                                    access.folder);
  }
  if (!ok) {
    if (!access.ioFailure.empty()) return IoError(access.ioFailure);
    const std::string reason = OneLine(err, access.folder);
    return InvalidInput(reason.empty() ? "tinygltf cannot read the file"
                                       : reason);
  }
  loaded.channelIndices = std::move(prepared.value().channelIndices);
  loaded.kinExtras = std::move(prepared.value().kinExtras);
  loaded.warnings = std::move(prepared.value().warnings);
  if (const std::string more = OneLine(warn, access.folder); !more.empty()) {
    loaded.warnings.push_back(more);
  }
  return loaded;
}

}  // namespace kin::host
