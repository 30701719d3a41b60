// Command lines read from a table: each command lists its options once, with
// how a value is read and checked and the option's line of help, and one
// parser reads every command's arguments, so usage errors and help have one
// shape in every tool.
//
// Options are "--name", "--name VALUE" or "--name=VALUE", anywhere among the
// operands; "-h" and "--help" are every command's. "--" ends the options, so
// an operand may look like one; "-" alone is an operand.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// The exit code of every usage error.
inline constexpr int kExitUsage = 2;

struct TOption {
  TOption(std::string name, std::string value, std::string help,
          std::function<bool(const std::string&)> take, std::string takes = std::string())
      : Name(std::move(name)),
        Value(std::move(value)),
        Help(std::move(help)),
        Take(std::move(take)),
        Takes(std::move(takes)) {}

  std::string Name;   // "--threads"
  std::string Value;  // what the help calls the value ("N"); empty for a flag
  // The help line; a line break starts a new line at the same indent.
  std::string Help;
  // Stores a value read from the command line (a flag's is empty); false
  // when the value is refused.
  std::function<bool(const std::string&)> Take;
  // What Take accepts, for the usage error of a refused value.
  std::string Takes;
  // Parsing stops once this option is met, operands unchecked (--version).
  bool Final = false;
};

struct TCommand {
  TCommand(std::string program, std::string name, std::string operands = std::string(),
           std::string intro = std::string(), std::vector<TOption> options = {},
           std::string outro = std::string())
      : Program(std::move(program)),
        Name(std::move(name)),
        Operands(std::move(operands)),
        Intro(std::move(intro)),
        Options(std::move(options)),
        Outro(std::move(outro)) {}

  std::string Program;  // "setuparc"
  std::string Name;     // "extract"; empty for a program without commands
  // The operands' names: "ARCHIVE DESTDIR". "[NAME]" may be left out, and
  // "NAME..." or "[NAME]..." as the last repeats.
  std::string Operands;
  std::string Intro;  // the help between the usage line and the options
  std::vector<TOption> Options;
  std::string Outro;  // the help after the options
  // The usage line when the generated one does not fit the command.
  std::string Usage;
  // The first operand ends the options: what follows is handed on as it is,
  // for a command of its own.
  bool StopAtFirstOperand = false;
};

enum class TOutcome { Run, Help, UsageError };

struct TParsed {
  TOutcome Outcome = TOutcome::Run;
  std::string Error;  // why, for UsageError
  std::vector<std::string> Operands;
};

// Reads args (those after the command's name) by the command's table,
// storing option values as it meets them. Never prints.
TParsed ParseArguments(const TCommand& command, const std::vector<std::string>& args);

// The command's help: usage line, intro, one entry per option, outro.
std::string HelpText(const TCommand& command);

// ParseArguments, printing the help (on stdout) or the usage error (on
// stderr). Returns the exit code when the command is done with, nullopt
// when it runs, its operands in operands.
std::optional<int> Parse(const TCommand& command, const std::vector<std::string>& args,
                         std::vector<std::string>& operands);

// Prints "<program>: <text>" on stderr, control characters escaped as in
// ShownName.
void PrintError(const std::string& program, const std::string& text);

// Prints a usage error and the hint to the help; returns kExitUsage.
int UsageError(const TCommand& command, const std::string& text);

// Options by kind of value. The target must outlive the parsing.
TOption Flag(std::string name, bool& target, std::string help);
// A flag that ends the parsing (see TOption::Final).
TOption FinalFlag(std::string name, bool& target, std::string help);
// Any text, the empty one included; given again, the last one holds.
TOption Text(std::string name, std::string value, std::string& target, std::string help);
// Any text, collected each time the option is given.
TOption Texts(std::string name, std::string value, std::vector<std::string>& target,
              std::string help);

// A whole number in decimal digits from min to max, no sign; false otherwise.
bool ReadNumber(const std::string& text, std::uint64_t min, std::uint64_t max,
                std::uint64_t& value);

// A whole number from min to max. takes: what the usage error says it
// takes; empty, "a number from MIN to MAX".
template <typename Number>
TOption NumberOption(std::string name, std::string value, Number& target, std::uint64_t min,
                     std::uint64_t max, std::string takes, std::string help) {
  static_assert(std::numeric_limits<Number>::is_integer, "a whole number");
  if (takes.empty()) takes = "a number from " + std::to_string(min) + " to " + std::to_string(max);
  auto take = [&target, min, max](const std::string& text) {
    std::uint64_t number = 0;
    if (!ReadNumber(text, min, max, number)) return false;
    target = static_cast<Number>(number);
    return true;
  };
  return TOption(std::move(name), std::move(value), std::move(help), take, std::move(takes));
}

// "a, b or c", for the usage error of a choice.
std::string ChoiceList(const std::vector<std::string>& names);

// One of the named values.
template <typename Choice>
TOption ChoiceOption(std::string name, std::string value, Choice& target,
                     std::vector<std::pair<std::string, Choice>> choices, std::string help) {
  std::vector<std::string> names;
  for (const auto& choice : choices) names.push_back(choice.first);
  auto take = [&target, choices](const std::string& text) {
    for (const auto& [choice_name, choice] : choices) {
      if (choice_name != text) continue;
      target = choice;
      return true;
    }
    return false;
  };
  return TOption(std::move(name), std::move(value), std::move(help), take, ChoiceList(names));
}

}  // namespace cli
