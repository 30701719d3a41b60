// The option parser every tool shares: what a command line gives, the usage
// error of each kind of mistake, and the help made from the table.
#include "tools/cli/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"

namespace {

// Where the test command's options land.
struct Targets {
  bool flag = false;
  bool version = false;
  // A visible word as the start value, so that "--text=", which leaves nothing after "text=", can
  // be told from an option that never stored anything.
  std::string text = "unset";
  std::vector<std::string> each;
  // Inside the 2 to 300 that --number accepts, but given by no row, so number=7 in an expected
  // string means nothing was stored.
  unsigned number = 7;
  // Neither 1 nor 2, the values the choice can store, so 0 marks a choice not made.
  int choice = 0;
};

// Puts every target into one line, so a row states them all in one string and a failure shows them
// together. The order and spacing are repeated by hand in the rows: a new field or a changed label
// here means editing those strings too.
std::string Describe(const Targets& t) {
  std::ostringstream out;
  // The stream prints a bool as 0 or 1, the form the rows expect.
  out << "flag=" << t.flag << " version=" << t.version << " text=" << t.text << " each=";
  // Brackets keep the items apart: 1 and 2 give [1][2], while a single item 12 would give [12].
  for (const std::string& item : t.each) out << "[" << item << "]";
  out << " number=" << t.number << " choice=" << t.choice;
  return out.str();
}

// What a row expects when parsing should leave every target as it was.
const std::string kDefaults = Describe(Targets{});

// The options store into t's own fields, so t has to outlive any parsing done with the returned
// command.
cli::TCommand TestCommand(Targets& t, const std::string& operands, bool stop_at_first_operand) {
  // A different builder for each target, so a row can reach each of them. The bounds and choice
  // words come back in the expected errors, as in "from 2 to 300" and "one or two", and must
  // change together with them.
  cli::TCommand command(
      "prog", "cmd", operands, "",
      {cli::Flag("--flag", t.flag, "a flag"), cli::FinalFlag("--version", t.version, "the version"),
       cli::Text("--text", "T", t.text, "a text"), cli::Texts("--each", "T", t.each, "texts"),
       cli::NumberOption("--number", "N", t.number, 2, 300, "", "a number"),
       cli::ChoiceOption<int>("--choice", "C", t.choice, {{"one", 1}, {"two", 2}}, "a choice")});
  // When true, the first operand ends the options: after "sub", both "--bogus" and "--" come back
  // as operands instead of being refused or dropped.
  command.StopAtFirstOperand = stop_at_first_operand;
  return command;
}

// The helpers below fill this by position, so the order of the members matters, and a new one
// belongs at the end with a default.
struct ParseCase {
  std::string name;
  std::string operand_names;
  std::vector<std::string> args;
  cli::TOutcome outcome;
  // For UsageError.
  std::string error;
  // For Run.
  std::vector<std::string> operands = {};
  std::string targets = kDefaults;
  bool stop_at_first_operand = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// A row that leaves out targets claims that no option stored anything. stop_at_first_operand can't
// be set through here, so the row that needs it spells out a whole ParseCase.
ParseCase Runs(std::string name, std::string operand_names, std::vector<std::string> args,
               std::vector<std::string> operands, std::string targets = kDefaults) {
  return {std::move(name),     std::move(operand_names), std::move(args), cli::TOutcome::Run, "",
          std::move(operands), std::move(targets)};
}

// Operands and targets keep their defaults and are not compared, so a row says nothing about
// values stored before the mistake was met.
ParseCase Refuses(std::string name, std::string operand_names, std::vector<std::string> args,
                  std::string error) {
  return {std::move(name), std::move(operand_names), std::move(args), cli::TOutcome::UsageError,
          std::move(error)};
}

// The operands are fixed at A B, yet the rows give none or four of them: help has to win over the
// count of operands.
ParseCase Helps(std::string name, std::vector<std::string> args) {
  return {std::move(name), "A B", std::move(args), cli::TOutcome::Help, ""};
}

class ParseArgumentsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgumentsTest, GivesOperandsValuesOrTheError) {
  const ParseCase& c = GetParam();
  // Made anew for each row, so no value carries over from another one.
  Targets targets;
  const cli::TParsed parsed =
      cli::ParseArguments(TestCommand(targets, c.operand_names, c.stop_at_first_operand), c.args);
  // EXPECT rather than ASSERT, so after a wrong outcome the next check still shows the error text,
  // which tells why.
  EXPECT_EQ(parsed.Outcome, c.outcome);
  // Compared whole, so a change in the parser's wording has to be made in the rows too.
  EXPECT_EQ(parsed.Error, c.error);
  // Tests the expected outcome, not the parsed one: if a row should run but is refused, the
  // operands are still compared.
  if (c.outcome == cli::TOutcome::Run) {
    EXPECT_EQ(parsed.Operands, c.operands);
    // The whole line is compared, so an option that stores into another's target fails as well.
    EXPECT_EQ(Describe(targets), c.targets);
  }
}

// GoogleTest wants test names that are unique in the suite and made of letters, digits and
// underscores. Where several operands are too many, the first is named: A B given a, b, c, d
// reports 'c'.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseArgumentsTest,
    ::testing::Values(
        Runs("OperandsOnly", "A B", {"a", "b"}, {"a", "b"}),
        Runs("OptionsAmongOperands", "A B", {"a", "--flag", "b", "--number", "300"}, {"a", "b"},
             "flag=1 version=0 text=unset each= number=300 choice=0"),
        Runs("InlineValueKeepsLaterEquals", "A B", {"--text=x=y", "a", "b"}, {"a", "b"},
             "flag=0 version=0 text=x=y each= number=7 choice=0"),
        Runs("EmptyInlineValue", "A B", {"--text=", "a", "b"}, {"a", "b"},
             "flag=0 version=0 text= each= number=7 choice=0"),
        // A value is the next argument whatever it looks like.
        Runs("ValueLikeAnOption", "A B", {"--text", "--flag", "a", "b"}, {"a", "b"},
             "flag=0 version=0 text=--flag each= number=7 choice=0"),
        Runs("LastTextHolds", "A B", {"--text", "1", "a", "--text", "2", "b"}, {"a", "b"},
             "flag=0 version=0 text=2 each= number=7 choice=0"),
        Runs("RepeatedOptionCollects", "A B", {"--each", "1", "a", "b", "--each=2"}, {"a", "b"},
             "flag=0 version=0 text=unset each=[1][2] number=7 choice=0"),
        Runs("LeadingZeros", "A B", {"--number", "0002", "a", "b"}, {"a", "b"},
             "flag=0 version=0 text=unset each= number=2 choice=0"),
        Runs("Choice", "A B", {"--choice", "two", "a", "b"}, {"a", "b"},
             "flag=0 version=0 text=unset each= number=7 choice=2"),
        // "--" ends the options: files named like options, or like help.
        Runs("DoubleDashEndsOptions", "A B", {"--flag", "--", "--text", "-h"}, {"--text", "-h"},
             "flag=1 version=0 text=unset each= number=7 choice=0"),
        Runs("SecondDoubleDashIsOperand", "A B", {"--", "--", "b"}, {"--", "b"}),
        Runs("DashAloneIsOperand", "A B", {"-", "b"}, {"-", "b"}),
        Runs("OptionalOperandLeftOut", "A [B]", {"a"}, {"a"}),
        Runs("RepeatedOperand", "A B...", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}),
        // A final option ends the parsing: nothing after it, and no operand, is asked for.
        Runs("FinalOption", "A B", {"--version", "--bogus"}, {},
             "flag=0 version=1 text=unset each= number=7 choice=0"),
        ParseCase{"StopAtFirstOperand",
                  "COMMAND [ARGUMENT]...",
                  {"--flag", "sub", "--bogus", "--", "x"},
                  cli::TOutcome::Run,
                  "",
                  {"sub", "--bogus", "--", "x"},
                  "flag=1 version=0 text=unset each= number=7 choice=0",
                  true},
        Helps("LongHelp", {"--help"}), Helps("ShortHelp", {"-h"}),
        Helps("HelpAmongOperandsAndValues", {"a", "--number", "5", "--help", "b", "c", "d"}),
        Refuses("UnknownOption", "A B", {"a", "--bogus", "b"}, "unknown option '--bogus'"),
        Refuses("UnknownShortOption", "A B", {"-x", "a", "b"}, "unknown option '-x'"),
        Refuses("UnknownOptionWithValue", "A B", {"--bogus=1", "a", "b"},
                "unknown option '--bogus'"),
        Refuses("SingleDashLongName", "A B", {"-flag", "a", "b"}, "unknown option '-flag'"),
        Refuses("MissingValue", "A B", {"a", "b", "--number"}, "--number needs a value"),
        Refuses("FlagWithValue", "A B", {"--flag=yes", "a", "b"}, "--flag takes no value"),
        Refuses("HelpWithValue", "A B", {"--help=x"}, "--help takes no value"),
        // In order: a mistake before --help is reported, as it would be without it.
        Refuses("MistakeBeforeHelp", "A B", {"--bogus", "--help"}, "unknown option '--bogus'"),
        Refuses("NumberBelowRange", "A B", {"--number", "1", "a", "b"},
                "--number takes a number from 2 to 300, not '1'"),
        Refuses("NumberAboveRange", "A B", {"--number=301", "a", "b"},
                "--number takes a number from 2 to 300, not '301'"),
        Refuses("NumberWithSign", "A B", {"--number", "+5", "a", "b"},
                "--number takes a number from 2 to 300, not '+5'"),
        Refuses("NegativeNumber", "A B", {"--number", "-5", "a", "b"},
                "--number takes a number from 2 to 300, not '-5'"),
        Refuses("EmptyNumber", "A B", {"--number", "", "a", "b"},
                "--number takes a number from 2 to 300, not ''"),
        Refuses("NumberWithSpace", "A B", {"--number", " 5", "a", "b"},
                "--number takes a number from 2 to 300, not ' 5'"),
        // 2^64 + 5 must not wrap around to 5.
        Refuses("NumberPastSixtyFourBits", "A B", {"--number", "18446744073709551621", "a", "b"},
                "--number takes a number from 2 to 300, not '18446744073709551621'"),
        Refuses("UnknownChoice", "A B", {"--choice", "three", "a", "b"},
                "--choice takes one or two, not 'three'"),
        Refuses("TooFewOperands", "A B", {"a"}, "cmd takes A B; B is missing"),
        Refuses("NoOperands", "A B", {"--flag"}, "cmd takes A B; A is missing"),
        Refuses("TooManyOperands", "A B", {"a", "b", "c", "d"},
                "cmd takes A B; 'c' is one too many"),
        Refuses("RepeatedOperandMissing", "A B...", {"a"}, "cmd takes A B...; B is missing"),
        Refuses("OptionalOperandTooMany", "A [B]", {"a", "b", "c"},
                "cmd takes A [B]; 'c' is one too many"),
        Refuses("OperandWhereNoneIsTaken", "", {"x"},
                "cmd takes no operands; 'x' is one too many")),
    testing_support::CaseName());

// Every width at its limit: a label too long to share its line, a help that
// wraps, and a list in two columns that wraps in its second.
TEST(HelpTextTest, LaysOutTheTable) {
  bool flag = false;
  std::string text;
  unsigned number = 0;
  // The labels "--number N" and "-h, --help" are ten wide; with two spaces on either side, help
  // starts after 14 columns. The long option's label is 28 wide and gets its own line. In the last
  // row the second column starts at 14 + 2 + 6 + 2 = 24, where its wrapped words go on.
  const cli::TCommand command(
      "prog", "cmd", "IN OUT...", "Intro line.\n",
      {cli::Flag("--flag", flag, "a flag"),
       cli::Text("--a-rather-long-option", "VALUE", text,
                 "its help starts below it, at the column of the others"),
       cli::NumberOption("--number", "N", number, 0, 9, "",
                         "a help long enough to need two lines at eighty columns, so its words "
                         "go on at the column:\n"
                         "  first   a short row\n"
                         "  second  a row in two columns that is too long for one line, so it "
                         "goes on in its second column")},
      "Outro line.\n");
  // The breaks follow from eighty columns: the --number line ends at 76, and " words" would make
  // it 82; the "second" row ends at 78, and " it" would make it 81.
  EXPECT_EQ(cli::HelpText(command),
            "Usage: prog cmd [OPTIONS] IN OUT...\n"
            "\n"
            "Intro line.\n"
            "\n"
            "  --flag      a flag\n"
            "  --a-rather-long-option VALUE\n"
            "              its help starts below it, at the column of the others\n"
            "  --number N  a help long enough to need two lines at eighty columns, so its\n"
            "              words go on at the column:\n"
            "                first   a short row\n"
            "                second  a row in two columns that is too long for one line, so\n"
            "                        it goes on in its second column\n"
            "  -h, --help  show this help\n"
            "\n"
            "Outro line.\n");
}

// With no options in the table the usage line drops [OPTIONS], and with no command name the
// operand follows the program directly. The help row is still there, so HelpText adds it by
// itself.
TEST(HelpTextTest, CommandWithoutOptionsOrName) {
  const cli::TCommand command("prog", "", "FILE");
  EXPECT_EQ(cli::HelpText(command),
            "Usage: prog FILE\n"
            "\n"
            "  -h, --help  show this help\n");
}

}  // namespace
