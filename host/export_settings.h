// The settings of `kin export`, each declared once.
//
// A setting has a name (the command line's `--name`, and the key anything
// else that takes settings uses), an optional one-letter alias, the form of
// its value (none for a switch), its default, one line of help, and a check
// that parses a value and stores it in `ExportOptions`. The command line
// registers one option per declaration and hands what it was given to
// `ParseExportOptions`, which is the only place values become options.
//
// Adding a setting costs its declaration in export_settings.cpp (with its
// member in `ExportOptions`), its use, and a test.
#ifndef KIN_HOST_EXPORT_SETTINGS_H_
#define KIN_HOST_EXPORT_SETTINGS_H_

#include <functional>
#include <string>
#include <vector>

#include "host/export_options.h"
#include "reader/result.h"

namespace kin::host {

struct ExportSetting {
  std::string name;          // "fps": `--fps` on the command line
  char alias = 0;            // 'o' for `-o`; 0 for none
  std::string valueForm;     // "N", "A:B"; empty for a switch
  std::string defaultValue;  // applied before any given value; empty: none
  std::string help;          // one line; says what an unset value means
  bool repeatable = false;   // every value given adds to the others
  // Checks `text` and stores it in `options`; a usage error (or, for a
  // setting that reads a file, an I/O or invalid-input error) whose message
  // says what was expected, without the setting's name.
  std::function<Status(const std::string& text, ExportOptions* options)> apply;
};

// Every setting, in the order their values are applied.
const std::vector<ExportSetting>& ExportSettings();

// The help line of `setting`, with its default when it has one.
std::string SettingHelp(const ExportSetting& setting);

// One value given for a setting.
struct SettingValue {
  std::string name;    // a declared setting's name
  std::string text;    // the value; "true" or "false" for a switch
  std::string origin;  // where it was given, for messages; empty: "--NAME"
};

// The options of a run over `inputs`: every declared default, then
// `values`, applied in the order of the declarations (the values of one
// setting in the order given). Fails with the first value that does not
// pass its check, the message starting with its origin ("--fps: '0' is not
// a frame rate: ..."); with a usage error for a name that is not declared
// or a second value for a setting that takes one.
Result<ExportOptions> ParseExportOptions(
    std::vector<std::string> inputs, const std::vector<SettingValue>& values);

}  // namespace kin::host

#endif  // KIN_HOST_EXPORT_SETTINGS_H_
