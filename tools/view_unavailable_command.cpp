// `kin view` in a kin built without the page's script (viewer/ needs
// Node.js and the npm packages at build time): the command is there all the
// same, takes any arguments, and fails with a usage error that says what to
// run to get it.
#include <string>

#include "tools/command.h"

namespace kin::tools {

void AddViewCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "view",
      "Write one HTML page that shows and plays an animation (not in this "
      "build: it needs the page's script; run npm ci at the top of the "
      "checkout, then cmake -S . -B build, and build kin again)");
  // Whatever is given, the answer is the same.
  command->allow_extras();
  command->prefix_command();
  command->callback([] {
    PrintError(
        "kin view needs the page's script, which this kin was built without "
        "(it needs Node.js and the npm packages): run 'npm ci' at the top of "
        "the checkout, then 'cmake -S . -B build' and build kin again");
    RunOutcome outcome;
    outcome.Add(ErrorKind::kUsage);
    FinishCommand(outcome);
  });
}

}  // namespace kin::tools
