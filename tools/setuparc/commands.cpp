#include <iostream>

#include "commands.h"

namespace setuparc {

void PrintError(const std::string& text) { std::cerr << "setuparc: " << text << std::endl; }

int UsageError(const std::string& text, const char* command) {
  PrintError(text);
  std::cerr << "Try 'setuparc " << (command != nullptr ? std::string(command) + " " : "")
            << "--help'." << std::endl;
  return kExitUsage;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

}  // namespace setuparc
