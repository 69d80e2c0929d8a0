#include "tools/export_arguments.h"

namespace kin::tools {

void AddExportSettingOptions(
    CLI::App* command, ExportArguments* args,
    const std::function<bool(const host::ExportSetting&)>& wanted,
    const std::map<std::string, std::string>& ownHelp) {
  for (const host::ExportSetting& setting : host::ExportSettings()) {
    if (wanted && !wanted(setting)) continue;
    const auto own = ownHelp.find(setting.name);
    const std::string help =
        own != ownHelp.end() ? own->second : host::SettingHelp(setting);
    if (setting.Has(host::kPositional)) {
      command->add_option(setting.name, args->values[setting.name], help)
          ->type_name(setting.valueForm);
      continue;
    }
    std::string names = "--" + setting.name;
    if (setting.alias != 0) {
      names = std::string("-") + setting.alias + "," + names;
    }
    if (setting.valueForm.empty()) {
      command->add_flag(names, args->switches[setting.name], help);
      continue;
    }
    // `--loop` alone gives "true"; a value only with '=' (`--loop=force`),
    // so that the inputs after it stay inputs.
    if (setting.Has(host::kOptionalValue)) {
      command->add_flag(names, args->values[setting.name], help)
          ->option_text("[=" + setting.valueForm + "]")
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
      continue;
    }
    // One value per occurrence, so that an option never swallows the
    // inputs after it; the host says whether it may be repeated.
    command->add_option(names, args->values[setting.name], help)
        ->type_name(setting.valueForm)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
}

std::vector<host::SettingValue> GivenValues(const ExportArguments& args) {
  std::vector<host::SettingValue> given;
  for (const auto& [name, texts] : args.values) {
    for (const std::string& text : texts) given.push_back({name, text, ""});
  }
  for (const auto& [name, on] : args.switches) {
    if (on) given.push_back({name, "true", ""});
  }
  return given;
}

}  // namespace kin::tools
