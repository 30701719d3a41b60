/*
 * Turns a TCommand table and an argument list into stored option values, operands, help text or a
 * usage error. ParseArguments walks the arguments once, calling an option's Take as soon as it is
 * met, and counts the operands after the walk; targets may therefore have changed before a later
 * argument is refused. Parse wraps it for a program, printing the outcome and giving the exit
 * code. HelpText reads the same table, so a new entry shows up in parsing and help alike. The
 * option factories build Take functions that write through a captured reference.
 */
#include "tools/cli/options.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iostream>

#include "tools/cli/shown_name.h"

namespace cli {
namespace {

// Help lines stay within a terminal's 80 columns.
constexpr std::size_t kWidth = 80;
// A longer "--name VALUE" gets a line of its own, its help below it.
constexpr std::size_t kMaxInlineLabel = 24;

struct TOperandRules {
  std::vector<std::string> Names;  // without brackets and dots
  std::size_t Least = 0;
  bool Repeats = false;  // the last one, any number of times
};

// Splits the pattern at spaces: "ARCHIVE [FILE]..." gives the names ARCHIVE and FILE, Least 1 and
// Repeats true.
TOperandRules OperandRules(const std::string& operands) {
  TOperandRules rules;
  std::size_t from = 0;
  while (from < operands.size()) {
    std::size_t to = operands.find(' ', from);
    if (to == std::string::npos) to = operands.size();
    std::string word = operands.substr(from, to - from);
    from = to + 1;
    if (word.empty()) continue;
    // Set anew for each word, so the last word decides. A bare "..." stays a name, which leaves
    // front() below a character to read.
    rules.Repeats = word.size() > 3 && word.compare(word.size() - 3, 3, "...") == 0;
    if (rules.Repeats) word.resize(word.size() - 3);
    // The dots stand outside the brackets, so they have to be gone before the closing bracket can
    // be cut off as the last character.
    const bool optional = word.front() == '[';
    if (optional) word = word.substr(1, word.size() - 2);
    if (!optional) ++rules.Least;
    rules.Names.push_back(word);
  }
  return rules;
}

std::string Who(const TCommand& command) {
  return command.Name.empty() ? command.Program : command.Name;
}

// Empty when the number of operands fits the pattern.
std::string OperandError(const TCommand& command, const std::vector<std::string>& operands) {
  const TOperandRules rules = OperandRules(command.Operands);
  const std::string takes =
      Who(command) + " takes " + (rules.Names.empty() ? "no operands" : command.Operands);
  // Names the first operand not given, which relies on the required names standing before the
  // optional ones: "ARCHIVE DESTDIR" with one operand reports DESTDIR.
  if (operands.size() < rules.Least)
    return takes + "; " + rules.Names[operands.size()] + " is missing";
  if (operands.size() > rules.Names.size() && !rules.Repeats) {
    return takes + "; '" + operands[rules.Names.size()] + "' is one too many";
  }
  return std::string();
}

// Exact match, the first entry winning. The pointer goes into command.Options and holds only while
// that vector is unchanged.
const TOption* Find(const TCommand& command, const std::string& name) {
  for (const TOption& option : command.Options) {
    if (option.Name == name) return &option;
  }
  return nullptr;
}

// Characters as a terminal counts them: UTF-8 continuation bytes take none.
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Where a wrapped line goes on: a line laid out in two columns ("  newer
// missing files...") in its second, any other at its own indent.
std::size_t HangingIndent(const std::string& line) {
  const std::size_t text = line.find_first_not_of(' ');
  if (text == std::string::npos) return 0;
  // Two spaces after the text mark a second column: in "  newer  missing" text is 2, gap 7 and the
  // result 9. Spaces at the very end don't count as one.
  const std::size_t gap = line.find("  ", text);
  if (gap != std::string::npos) {
    const std::size_t second = line.find_first_not_of(' ', gap);
    if (second != std::string::npos) return second;
  }
  return text;
}

// help's lines, words wrapped so that none passes kWidth, each starting at
// column; first is what stands before the first line (padded to column).
std::string Wrapped(const std::string& help, std::string first, std::size_t column) {
  std::string out;
  std::string line = std::move(first);
  // Pads a shorter label but would cut a longer one, so callers pass a label that fits in column.
  line.resize(column, ' ');
  std::size_t from = 0;
  // With <=, an empty help still gives one line, without which its label would not be printed.
  while (from <= help.size()) {
    std::size_t to = help.find('\n', from);
    if (to == std::string::npos) to = help.size();
    const std::string source = help.substr(from, to - from);
    from = to + 1;
    const std::size_t hanging = column + HangingIndent(source);
    // A blank source line has no first word; min turns npos into its size, and the word loop is
    // skipped.
    std::size_t at = std::min(source.find_first_not_of(' '), source.size());
    std::string gap(at, ' ');  // before the next word
    bool empty = true;         // no word on this line yet
    while (at < source.size()) {
      const std::size_t end = std::min(source.find(' ', at), source.size());
      const std::string word = source.substr(at, end - at);
      // The first word of a line is placed whatever its width, so an overlong word passes kWidth
      // instead of being split.
      if (!empty && Columns(line) + gap.size() + Columns(word) > kWidth) {
        out += line + "\n";
        line.assign(hanging, ' ');
      } else {
        line += gap;
      }
      line += word;
      empty = false;
      at = std::min(source.find_first_not_of(' ', end), source.size());
      // Two columns keep their spaces.
      gap.assign(at - end, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    line.assign(column, ' ');
  }
  return out;
}

std::string OptionsHelp(const TCommand& command) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const TOption& option : command.Options) {
    rows.emplace_back("  " + option.Name + (option.Value.empty() ? "" : " " + option.Value),
                      option.Help);
  }
  rows.emplace_back("  -h, --help", "show this help");
  std::size_t column = 0;
  for (const auto& row : rows) {
    // The longest label that fits inline sets the column, two spaces after it: "  --threads N" has
    // 13 characters and asks for 15. The help row, always present, makes it at least 14.
    if (row.first.size() <= kMaxInlineLabel) column = std::max(column, row.first.size() + 2);
  }
  std::string text;
  for (const auto& [label, help] : rows) {
    // True just for labels over kMaxInlineLabel, as the others left room for their two spaces.
    if (label.size() + 2 > column) {
      text += label + "\n" + Wrapped(help, std::string(), column);
    } else {
      text += Wrapped(help, label, column);
    }
  }
  return text;
}

}  // namespace

TParsed ParseArguments(const TCommand& command, const std::vector<std::string>& args) {
  TParsed parsed;
  const auto refused = [&parsed](std::string why) {
    parsed.Outcome = TOutcome::UsageError;
    parsed.Error = std::move(why);
    return parsed;
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-" alone falls under the size test and "--" does not, so the latter reaches the check
    // below.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      parsed.Operands.push_back(arg);
      if (command.StopAtFirstOperand) {
        parsed.Operands.insert(parsed.Operands.end(),
                               args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
        break;
      }
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Only names with two dashes can carry "=VALUE"; "-x=1" is looked up whole. The first '='
    // splits, so a value may contain more of them.
    const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const bool inline_value = equals != std::string::npos;
    if (name == "-h" || name == "--help") {
      if (inline_value) return refused(name + " takes no value");
      // Help wins at once: later arguments and the operand count are not looked at, though earlier
      // options have been stored.
      parsed.Outcome = TOutcome::Help;
      return parsed;
    }
    const TOption* option = Find(command, name);
    if (option == nullptr) return refused("unknown option '" + name + "'");
    if (option->Value.empty()) {
      if (inline_value) return refused(name + " takes no value");
      option->Take(std::string());
    } else {
      std::string value;
      if (inline_value) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken as the value even if it starts with a dash, and ++i keeps the
        // loop from reading it again.
        value = args[++i];
      } else {
        return refused(name + " needs a value");
      }
      if (!option->Take(value)) {
        return refused(name + " takes " + option->Takes + ", not '" + value + "'");
      }
    }
    // The outcome is still Run here; the caller has to look at the flag's target to know why
    // parsing stopped.
    if (option->Final) return parsed;
  }
  const std::string why = OperandError(command, parsed.Operands);
  if (!why.empty()) return refused(why);
  return parsed;
}

std::string HelpText(const TCommand& command) {
  std::string usage = command.Usage;
  if (usage.empty()) {
    usage = command.Program + (command.Name.empty() ? "" : " " + command.Name) +
            (command.Options.empty() ? "" : " [OPTIONS]") +
            (command.Operands.empty() ? "" : " " + command.Operands);
  }
  std::string text = "Usage: " + usage + "\n\n";
  // Intro gets a line break added and Outro none, so Outro's last line ends only if its own text
  // ends it.
  if (!command.Intro.empty()) text += command.Intro + "\n";
  text += OptionsHelp(command);
  if (!command.Outro.empty()) text += "\n" + command.Outro;
  return text;
}

// operands is written only when the command is to run; after help (0) or a usage error
// (kExitUsage) it keeps what it held.
std::optional<int> Parse(const TCommand& command, const std::vector<std::string>& args,
                         std::vector<std::string>& operands) {
  TParsed parsed = ParseArguments(command, args);
  switch (parsed.Outcome) {
    case TOutcome::Help:
      std::cout << HelpText(command);
      return 0;
    case TOutcome::UsageError:
      return UsageError(command, parsed.Error);
    case TOutcome::Run:
      break;
  }
  operands = std::move(parsed.Operands);
  return std::nullopt;
}

void PrintError(const std::string& program, const std::string& text) {
  std::cerr << program << ": " << ShownName(text) << std::endl;
}

int UsageError(const TCommand& command, const std::string& text) {
  PrintError(command.Program, text);
  std::cerr << "Try '" << command.Program << (command.Name.empty() ? "" : " " + command.Name)
            << " --help'." << std::endl;
  return kExitUsage;
}

TOption Flag(std::string name, bool& target, std::string help) {
  // The assignment's result is true, which also tells the parser that the value was accepted.
  return TOption(std::move(name), std::string(), std::move(help),
                 [&target](const std::string&) { return target = true; });
}

TOption FinalFlag(std::string name, bool& target, std::string help) {
  TOption option = Flag(std::move(name), target, std::move(help));
  option.Final = true;
  return option;
}

TOption Text(std::string name, std::string value, std::string& target, std::string help) {
  return TOption(std::move(name), std::move(value), std::move(help),
                 [&target](const std::string& text) {
                   target = text;
                   return true;
                 });
}

TOption Texts(std::string name, std::string value, std::vector<std::string>& target,
              std::string help) {
  return TOption(std::move(name), std::move(value), std::move(help),
                 [&target](const std::string& text) {
                   target.push_back(text);
                   return true;
                 });
}

// value is left alone on failure. Leading zeros are accepted, so "007" reads as 7.
bool ReadNumber(const std::string& text, std::uint64_t min, std::uint64_t max,
                std::uint64_t& value) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return false;
  }
  std::uint64_t number = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Past max already: no need to read on, and no overflow.
    if (digit > max || number > (max - digit) / 10) return false;
    number = number * 10 + digit;
  }
  if (number < min) return false;
  value = number;
  return true;
}

// Two names give "a or b", one stands alone, and no names give an empty string.
std::string ChoiceList(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
    list += names[i];
  }
  return list;
}

}  // namespace cli
