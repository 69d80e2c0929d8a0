// The export settings on a command line: one CLI11 option per declared
// setting (host/job/export_settings.h), for `kin export` and for `kin view`,
// which exports on the way with the settings that make sense there.
#ifndef KIN_TOOLS_EXPORT_ARGUMENTS_H_
#define KIN_TOOLS_EXPORT_ARGUMENTS_H_

#include <CLI/CLI.hpp>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/job/export_settings.h"

namespace kin::tools {

// What the command line gave, by setting name.
struct ExportArguments {
  std::map<std::string, std::vector<std::string>> values;
  std::map<std::string, bool> switches;
};

// Adds an option to `command` for each declared setting that `wanted`
// accepts (every one when it is empty), storing what is given in `args`.
// Its help is the declaration's, or the text `ownHelp` holds under the
// setting's name, for a command where it means something else.
void AddExportSettingOptions(
    CLI::App* command, ExportArguments* args,
    const std::function<bool(const host::ExportSetting&)>& wanted = {},
    const std::map<std::string, std::string>& ownHelp = {});

// The values given, in the form `host::ParseExportOptions` takes.
std::vector<host::SettingValue> GivenValues(const ExportArguments& args);

}  // namespace kin::tools

#endif  // KIN_TOOLS_EXPORT_ARGUMENTS_H_
