// setuparc: packs, lists, checks and extracts the setup program's archives.
#include <iostream>

#include "backup/exceptions.h"
#include "commands.h"
#include "console.h"

namespace {

constexpr const char* kUsage =
    "Usage: setuparc COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Commands:\n"
    "  pack      pack files and folders into an archive\n"
    "  list      list the files of an archive\n"
    "  test      read a whole archive and check every block\n"
    "  extract   restore the files of an archive into a folder\n"
    "  dist      make a whole distribution (setup.exe, setup.txt, setup.0, setup.1)\n"
    "  verify    check that a folder is a whole, sound distribution\n"
    "\n"
    "'setuparc COMMAND --help' tells more about a command.\n";

int Dispatch(const std::vector<std::string>& all) {
  if (all.size() < 2 || setuparc::IsHelp(all[1])) {
    std::cout << kUsage;
    return all.size() < 2 ? setuparc::kExitUsage : setuparc::kExitOk;
  }
  const std::string& command = all[1];
  const std::vector<std::string> args(all.begin() + 2, all.end());
  if (command == "extract") return setuparc::RunExtract(args);
  if (command == "list") return setuparc::RunList(args);
  if (command == "test") return setuparc::RunTest(args);
  if (command == "pack") return setuparc::RunPack(args);
  if (command == "dist") return setuparc::RunDist(args, setuparc::ProgramPath());
  if (command == "verify") return setuparc::RunVerify(args);
  return setuparc::UsageError("unknown command '" + command + "'", nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  setuparc::PrepareConsole();
  try {
    return Dispatch(setuparc::Utf8Arguments(argc, argv));
  } catch (const backup::Exception& e) {
    setuparc::PrintError(e.what());
  } catch (const std::exception& e) {
    setuparc::PrintError(std::string("unexpected error: ") + e.what());
  }
  return setuparc::kExitFailed;
}
