// Loading the export plug-in: what is not an animation exporter is refused
// with the reason and the path.
#include "host/job/plugin_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kin::host {
namespace {

TEST(PluginLoader, RefusesWhatIsNotAnAnimationExporter) {
  struct Case {
    const char* path;
    const char* why;
  } cases[] = {
      {"/nonexistent/kinexport.so", "cannot load"},
      {KIN_FAKE_WRONG_TYPE_PATH, "ExporterType() is 2, expected 1"},
      {KIN_FAKE_NO_EXPORT_PATH, "no entry point 'ExportAnim'"},
      {KIN_FAKE_NO_EXTENSION_PATH, "no usable file extension"},
  };
  for (const Case& c : cases) {
    const Result<std::unique_ptr<Plugin>> plugin = Plugin::Load(c.path);
    ASSERT_FALSE(plugin.ok()) << c.path;
    EXPECT_EQ(ErrorKind::kPlugin, plugin.error().kind);
    const std::string& error = plugin.error().message;
    EXPECT_NE(std::string::npos, error.find(c.why)) << error;
    EXPECT_NE(std::string::npos, error.find(c.path)) << error;
  }
  const Result<std::unique_ptr<Plugin>> plugin = Plugin::Load(KIN_PLUGIN_PATH);
  ASSERT_TRUE(plugin.ok()) << plugin.error().message;
  EXPECT_EQ("KIN", plugin.value()->Extension());
}

}  // namespace
}  // namespace kin::host
