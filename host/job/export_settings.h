// The settings of `kin export`, each declared once.
//
// A setting has a name (the command line's `--name`, and the key of a
// manifest, export_manifest.h), an optional one-letter alias, the form of
// its value (none for a switch), its default, one line of help, a check
// that parses a value and stores it in `ExportOptions`, and traits: the
// JSON values a manifest gives it, whether it is a path, whether it holds
// for the whole run or only on the command line. The command line
// registers one option per declaration, the manifest reads one key per
// declaration, and both hand what they were given to `ParseExportOptions`,
// which is the only place values become options.
//
// Adding a setting costs its declaration in export_settings.cpp (with its
// member in `ExportOptions`), its use, and a test.
#ifndef KIN_HOST_JOB_EXPORT_SETTINGS_H_
#define KIN_HOST_JOB_EXPORT_SETTINGS_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "host/job/export_options.h"

namespace kin::host {

// What else a declaration says about its setting.
enum SettingTrait : unsigned {
  // The JSON values a manifest may give: a text, a number. A switch takes
  // true or false; a setting that names neither takes a text.
  kText = 1u << 0,
  kNumber = 1u << 1,
  // A path: in a manifest, relative to the manifest's folder.
  kPath = 1u << 2,
  // One value for the whole run (how it runs, not what it writes): on the
  // command line or in a manifest's "defaults", never in a job.
  kWholeRun = 1u << 3,
  // Only on the command line: it says what to do with a manifest.
  kCommandLineOnly = 1u << 4,
  // On the command line, the arguments without an option name.
  kPositional = 1u << 5,
  // A switch that may also take a value: `--loop` alone ("true") or
  // `--loop=force` on the command line; true, false or a text in a
  // manifest.
  kOptionalValue = 1u << 6,
};

struct ExportSetting {
  using Apply =
      std::function<Status(const std::string& text, ExportOptions* options)>;
  ExportSetting(std::string name, char alias, std::string valueForm,
                std::string defaultValue, std::string help, bool repeatable,
                Apply apply, unsigned traits = 0,
                std::vector<std::string> replaces = {})
      : name(std::move(name)),
        alias(alias),
        valueForm(std::move(valueForm)),
        defaultValue(std::move(defaultValue)),
        help(std::move(help)),
        repeatable(repeatable),
        apply(std::move(apply)),
        traits(traits),
        replaces(std::move(replaces)) {}

  std::string name;          // "fps": `--fps` on the command line
  char alias;                // 'o' for `-o`; 0 for none
  std::string valueForm;     // "N", "A:B"; empty for a switch
  std::string defaultValue;  // applied before any given value; empty: none
  std::string help;          // one line; says what an unset value means
  bool repeatable;           // every value given adds to the others
  // Checks `text` and stores it in `options`; a usage error (or, for a
  // setting that reads a file, an I/O or invalid-input error) whose message
  // says what was expected, without the setting's name.
  Apply apply;
  unsigned traits;  // `SettingTrait`s
  // Settings that a value of this one, given at a level of a manifest,
  // takes the place of from the levels below (--scale of --units).
  std::vector<std::string> replaces;

  bool IsSwitch() const { return valueForm.empty(); }
  bool Has(SettingTrait trait) const { return (traits & trait) != 0; }
};

// Every setting, in the order their values are applied.
const std::vector<ExportSetting>& ExportSettings();

// The declaration named `name`; null when there is none.
const ExportSetting* FindSetting(const std::string& name);

// The help line of `setting`, with its default when it has one.
std::string SettingHelp(const ExportSetting& setting);

// The options of a run over `inputs` (which come before any "input"
// value): every declared default, then `values`, applied in the order of
// the declarations (the values of one setting in the order given), which
// are kept in `given`. Fails with the first value that does not
// pass its check, the message starting with its origin ("--fps: '0' is not
// a frame rate: ..."); with a usage error for a name that is not declared
// or a second value for a setting that takes one.
Result<ExportOptions> ParseExportOptions(
    std::vector<std::string> inputs, const std::vector<SettingValue>& values);

// The values given for the job of `options` (those in `given`, but the
// inputs and the settings of the whole run) as command-line options, each
// value one shell word: " --output out/ --animation '*' --in-place".
std::string JobSettingsText(const ExportOptions& options);

}  // namespace kin::host

#endif  // KIN_HOST_JOB_EXPORT_SETTINGS_H_
