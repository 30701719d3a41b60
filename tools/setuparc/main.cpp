// setuparc: packs, lists, checks and extracts the setup program's archives.
#include <iostream>
#include <optional>

#include "backup/exceptions.h"
#include "commands.h"
#include "console.h"
#include "version.h"

namespace {

// Entry point and command dispatcher. main prepares the console, converts the arguments to UTF-8
// and passes them to Dispatch, which parses the options before the command and hands the remaining
// arguments to that command's Run function. The function's return value becomes the exit status,
// and exceptions that a command lets through end in main as a printed message and the failure
// status.
constexpr const char* kCommands =
    "Commands:\n"
    "  pack      pack files and folders into an archive\n"
    "  list      list the files of an archive\n"
    "  test      read a whole archive and check every block\n"
    "  extract   restore the files of an archive into a folder\n"
    "  dist      make a whole distribution (setup.exe, setup.txt, setup.0, setup.1)\n"
    "  verify    check that a folder is a whole, sound distribution\n";

constexpr const char* kOutro = "'setuparc COMMAND --help' tells more about a command.\n";

int Dispatch(const std::vector<std::string>& all) {
  bool version = false;
  // The options before the command are setuparc's own; the command reads the rest.
  cli::TCommand top{setuparc::kProgram,
                    "",
                    "COMMAND [ARGUMENT]...",
                    kCommands,
                    {cli::FinalFlag("--version", version,
                                    "print the version of setuparc and of its block codec")},
                    kOutro};
  top.Usage = "setuparc COMMAND [OPTIONS] ARGUMENTS\n       setuparc --version";
  // Leaves what follows the command unparsed: in "setuparc list --help" the --help must reach
  // RunList and not be taken as a request for this general help.
  top.StopAtFirstOperand = true;
  // Covers an empty list as well, so all.begin() + 1 below is valid. The help goes to standard
  // output, yet the status is that of a usage error.
  if (all.size() < 2) {
    std::cout << cli::HelpText(top);
    return setuparc::kExitUsage;
  }
  std::vector<std::string> operands;
  const std::vector<std::string> args(all.begin() + 1, all.end());
  if (const std::optional<int> done = cli::Parse(top, args, operands)) return *done;
  // Must come before operands[0] is read, because --version needs no command beside it.
  if (version) {
    std::cout << setuparc::VersionText();
    return setuparc::kExitOk;
  }
  const std::string& command = operands[0];
  const std::vector<std::string> rest(operands.begin() + 1, operands.end());
  if (command == "extract") return setuparc::RunExtract(rest);
  if (command == "list") return setuparc::RunList(rest);
  if (command == "test") return setuparc::RunTest(rest);
  if (command == "pack") return setuparc::RunPack(rest);
  if (command == "dist") return setuparc::RunDist(rest, setuparc::ProgramPath());
  if (command == "verify") return setuparc::RunVerify(rest);
  return cli::UsageError(top, "unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  setuparc::PrepareConsole();
  try {
    // Converting the arguments lies inside the try, so a failure there is reported like one in a
    // command.
    return Dispatch(setuparc::Utf8Arguments(argc, argv));
  } catch (const backup::Exception& e) {
    // Engine errors, such as a damaged archive under list, are printed as they are; other
    // exceptions get the prefix "unexpected error".
    setuparc::PrintError(e.what());
  } catch (const std::exception& e) {
    setuparc::PrintError(std::string("unexpected error: ") + e.what());
  }
  // Reached only after one of the handlers, since the try block returns otherwise.
  return setuparc::kExitFailed;
}
