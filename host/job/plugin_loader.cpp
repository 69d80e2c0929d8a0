/*
 * Opens an exporter plug-in with dlopen and looks up its three entry points. It accepts the
 * plug-in only if it reports itself an animation exporter and names an extension of 1 to 16
 * letters or digits. The Plugin owns the library handle and unloads it when destroyed.
 * LoadDefaultPlugin probes DefaultPluginPaths, found from the running executable's location, and
 * loads the first that exists.
 */
#include "host/job/plugin_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace kin::host {
namespace {

// The longest extension accepted from a plug-in; longer text is taken for
// garbage rather than a name.
constexpr size_t kMaxExtension = 16;

std::string LastDlError() {
  const char* text = dlerror();
  // dlerror returns null when no error is pending, in which case a fixed text is used.
  return text != nullptr ? text : "unknown error";
}

}  // namespace

Result<std::unique_ptr<Plugin>> Plugin::Load(const std::string& path) {
  // Every failure below returns early and destroys plugin, whose destructor closes any handle
  // already opened.
  std::unique_ptr<Plugin> plugin(new Plugin);
  plugin->path_ = path;
  // A path without a slash would make dlopen search the library path; the
  // host loads exactly the file it names.
  const std::string openPath =
      path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here and not during
  // an export. RTLD_LOCAL keeps the plug-in's symbols from other libraries loaded later.
  plugin->handle_ = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin->handle_ == nullptr) {
    return PluginError("cannot load export plug-in '" + path +
                       "': " + LastDlError());
  }
  void* entries[3] = {};
  const char* const names[3] = {"ExporterType", "Extension", "ExportAnim"};
  for (int i = 0; i < 3; ++i) {
    // Clears any pending error before each lookup. A null entry is taken as missing.
    dlerror();
    entries[i] = dlsym(plugin->handle_, names[i]);
    if (entries[i] == nullptr) {
      return PluginError("export plug-in '" + path + "' has no entry point '" +
                         names[i] + "'");
    }
  }
  void* const type = entries[0];
  void* const extension = entries[1];
  void* const exportAnim = entries[2];

  const int kind = reinterpret_cast<ExporterTypeFunction>(type)();
  if (kind != 1) {
    return PluginError("'" + path +
                       "' is not an animation exporter: ExporterType() is " +
                       std::to_string(kind) + ", expected 1");
  }
  const char* text = reinterpret_cast<ExtensionFunction>(extension)();
  // strnlen reads at most 17 bytes, so an overlong text is not scanned to its end. A length of 17
  // marks it too long.
  const size_t length = text != nullptr ? strnlen(text, kMaxExtension + 1) : 0;
  bool usable = length > 0 && length <= kMaxExtension;
  for (size_t i = 0; usable && i < length; ++i) {
    usable = std::isalnum(static_cast<unsigned char>(text[i])) != 0;
  }
  if (!usable) {
    return PluginError(
        "export plug-in '" + path +
        "' names no usable file extension (Extension() must give 1 to " +
        std::to_string(kMaxExtension) + " letters or digits)");
  }
  // assign copies the text into the Plugin, so Extension() does not depend on the plug-in's buffer
  // afterwards.
  plugin->extension_.assign(text, length);
  plugin->exportAnim_ = reinterpret_cast<ExportAnimFunction>(exportAnim);
  return plugin;
}

Plugin::~Plugin() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::vector<std::string> DefaultPluginPaths() {
  char buffer[4096];
  // readlink does not terminate the buffer, so its returned length is used. If it fails, or the
  // path has no slash, directory stays '.'.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string directory = ".";
  if (length > 0) {
    const std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) directory = path.substr(0, slash);
  }
  return {directory + "/kinexport.so", directory + "/../lib/kin/kinexport.so"};
}

Result<std::unique_ptr<Plugin>> LoadDefaultPlugin() {
  const std::vector<std::string> places = DefaultPluginPaths();
  std::string looked;
  for (const std::string& place : places) {
    struct stat status;
    // Only existence is tested. A file that exists but cannot be loaded fails in Load, without
    // trying the next place.
    if (stat(place.c_str(), &status) == 0) return Plugin::Load(place);
    looked += (looked.empty() ? "'" : ", '") + place + "'";
  }
  return PluginError("cannot find the export plug-in kinexport.so: looked at " +
                     looked + "; give its path with --plugin PATH");
}

}  // namespace kin::host
