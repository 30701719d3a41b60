#include "commands.h"

#include <iostream>

#include "shown_name.h"

namespace setuparc {

void PrintError(const std::string& text) {
  std::cerr << "setuparc: " << ShownName(text) << std::endl;
}

int UsageError(const std::string& text, const char* command) {
  PrintError(text);
  std::cerr << "Try 'setuparc " << (command != nullptr ? std::string(command) + " " : "")
            << "--help'." << std::endl;
  return kExitUsage;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

}  // namespace setuparc
