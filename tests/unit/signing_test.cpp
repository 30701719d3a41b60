// Signing with osslsigncode and checking signatures: real signatures made with
// a throwaway authority (tests/tool/make_test_ca.sh) on a real Windows program.
#include "tools/setuparc/signing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "test_support.h"
#include "tools/setuparc/certificate.h"
#include "tools/setuparc/external_program.h"

namespace {

namespace fs = std::filesystem;
using setuparc::TSignatureState;
using testing_support::ListFiles;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnvironmentVariable;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Compared whole, both with the exception's message and with the Detail of a check, so signing and
// checking must word this failure alike.
constexpr const char* kSignerMissing =
    "osslsigncode not found: install the Debian package osslsigncode";

// Standard input reads text for the scope.
class ScopedInput {
 public:
  // rdbuf hands back the buffer std::cin had, which old_ keeps for the destructor. The
  // initialisers run in declaration order, so text_ already holds its text when std::cin is
  // pointed at it.
  explicit ScopedInput(const std::string& text) : text_(text), old_(std::cin.rdbuf(text_.rdbuf())) {
    std::cin.clear();
  }
  // An input read to its end leaves std::cin failed; the next test starts clean.
  ~ScopedInput() {
    // This has to happen in the destructor's body: text_ is destroyed right after it, and std::cin
    // would then read from a buffer that no longer exists.
    std::cin.rdbuf(old_);
    std::cin.clear();
  }
  // A copy would put the old buffer back a second time, possibly while another scope still has
  // std::cin redirected.
  ScopedInput(const ScopedInput&) = delete;
  ScopedInput& operator=(const ScopedInput&) = delete;

 private:
  // Must stay declared before old_, whose initialiser takes text_'s buffer.
  std::istringstream text_;
  std::streambuf* old_;
};

// The system's temporary folder moved to an empty folder of the test's, so
// that whatever signing leaves there shows.
class PrivateTemporaryFolder {
 public:
  // The comma operator creates the folder first and then yields path as the value of path_. As
  // path_ is the first member, the folder exists before the environment variables point to it.
  // Windows looks at TMP and then TEMP, so both are moved there; POSIX programs look at TMPDIR.
  explicit PrivateTemporaryFolder(const std::string& path)
      : path_((fs::create_directories(testing_support::U8Path(path)), path)),
#ifdef _WIN32
        tmp_("TMP", path),
        temp_("TEMP", path)
#else
        tmpdir_("TMPDIR", path)
#endif
  {
  }
  // Signing cleans up after itself when this list is empty. Tests ask for it while the object
  // lives, since the variables are scoped to it.
  std::vector<std::string> Files() const { return ListFiles(path_); }

 private:
  std::string path_;
#ifdef _WIN32
  ScopedEnvironmentVariable tmp_;
  ScopedEnvironmentVariable temp_;
#else
  ScopedEnvironmentVariable tmpdir_;
#endif
};

// Runs action and returns the text of its ESigningError. An action that throws nothing yields a
// text that no expected message matches, so the comparison fails and shows why. An exception of
// another type passes through and fails the test by itself.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const setuparc::ESigningError& e) {
    return e.what();
  }
  return "(no ESigningError)";
}

// ---- without osslsigncode --------------------------------------------------

// PE32+ headers whose certificate table (directory 4) is not empty: a file
// that claims a signature, so only osslsigncode can judge it.
std::string ProgramClaimingASignature() {
  // 64 bytes of DOS header, 24 for the PE mark and file header, and 240 of optional header make
  // 328 bytes, all zero until filled in below. There are no sections and no certificate data.
  std::string bytes(0x40 + 24 + 240, '\0');
  // Writes value in little-endian order, lowest byte first: 0x20B becomes 0B 02 00 00. Four bytes
  // are written even where the field has two, which is harmless here because the neighbouring
  // field is meant to stay zero.
  const auto put = [&bytes](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // The DOS header's field at 0x3C says where the PE header starts, here directly behind the DOS
  // header.
  put(0x3C, 0x40);
  // The length is given because a plain literal would end at its first zero byte; replacing four
  // bytes with two would shorten the file and shift all that follows.
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  put(0x40 + 20, 240);             // the optional header's size
  put(0x58, 0x20B);                // PE32+
  put(0x58 + 108, 16);             // directories
  // Directories start 112 bytes into a PE32+ optional header and take 8 bytes each, so entry 4
  // lies at 88 + 112 + 32 = 232. The offset written there, 0x200 = 512, is past the file's 328
  // bytes: a signature is claimed, but none can be read.
  put(0x58 + 112 + 4 * 8, 0x200);  // the certificate table's offset
  put(0x58 + 112 + 4 * 8 + 4, 8);  // and size
  return bytes;
}

// On every system, Wine included: PATH leads to no osslsigncode.
TEST(SigningWithoutOsslsigncode, SaysWhatToInstallAndLeavesNothing) {
  TempDir dir;
  fs::create_directories(testing_support::U8Path(dir.Path("empty")));
  const std::string program = ProgramClaimingASignature();
  WriteFileBytes(dir.Path("setup.exe"), program);
  // Not a usable key. The expected message is still the one about the missing program, so its
  // absence is reported ahead of any trouble with the key.
  WriteFileBytes(dir.Path("signer.p12"), std::string("not really"));
  const PrivateTemporaryFolder temporary(dir.Path("tmp"));
  // PATH is replaced, not extended, so an osslsigncode installed on the machine running the tests
  // cannot be found.
  const ScopedEnvironmentVariable path("PATH", dir.Path("empty"));
  // Gives the "-" password a line to read, so that an empty standard input cannot be what makes
  // the signing fail.
  const ScopedInput typed("typed secret\n");

  setuparc::TSignRequest request;
  request.Executable = dir.Path("setup.exe");
  request.Pkcs12 = dir.Path("signer.p12");
  request.PasswordFile = "-";
  EXPECT_EQ(MessageOf([&] { setuparc::SignExecutable(request); }), kSignerMissing);
  EXPECT_EQ(ReadFileBytes(dir.Path("setup.exe")), program);
  EXPECT_EQ(temporary.Files(), std::vector<std::string>{});
  // The folders empty and tmp are in dir as well, but ListFiles leaves them out. Any half-written
  // output beside the program would show up here.
  EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"setup.exe", "signer.p12"}));

  const setuparc::TSignatureCheck check = setuparc::CheckSignature(dir.Path("setup.exe"), "");
  // Neither Unsigned, since the headers claim a signature, nor Invalid, since nothing has judged
  // it: a missing tool is not a verdict.
  EXPECT_EQ(check.State, TSignatureState::CannotCheck);
  EXPECT_EQ(check.Detail, kSignerMissing);
}

// The rest stands on sh and osslsigncode, which the Windows build does not have.
#ifndef _WIN32

// ---- what osslsigncode is given -----------------------------------------------

// A stand-in osslsigncode that writes down its arguments and adds the kind
// and text of the -readpass file to its log, then copies -in to -out as a
// signer would.
constexpr const char* kRecordingSigner = R"(#!/bin/sh
log=$(dirname "$0")/../log
printf '%s\n' "$@" >"$log/arguments"
while [ $# -gt 1 ]; do
  case $1 in
    -readpass) stat -L -c '%F %a' "$2" >>"$log/kind"; cat "$2" >>"$log/password" ;;
    -in) in=$2 ;;
    -out) out=$2 ;;
  esac
  shift
done
cp "$in" "$out"
)";

// kRecordingSigner in dir's bin/, its log folder beside it.
void WriteRecordingSigner(const TempDir& dir) {
  WriteFileBytes(dir.Path("bin/osslsigncode"), std::string(kRecordingSigner));
  // Without the execute permission the script could not be started through PATH.
  fs::permissions(testing_support::U8Path(dir.Path("bin/osslsigncode")), fs::perms::owner_all);
  // The script finds its log as ../log from its own folder and its redirections do not create
  // folders, so this one must exist before signing. Each run overwrites arguments but appends to
  // kind and password, so after several runs the last two hold an entry per run.
  fs::create_directories(testing_support::U8Path(dir.Path("log")));
}

// One way of giving the password, typed or from a file, together with the time-stamping addresses
// that must reach osslsigncode.
struct ArgumentsCase {
  std::string name;
  bool typed;
  std::vector<std::string> timestamp_urls;
};

// googletest finds this by overload and prints the name when a case fails, instead of the raw
// bytes of the struct.
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

class SigningArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

// The last line end adds no empty line at the end, while an empty argument in the middle stays as
// an empty line, so positions match those on the command line.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The values that follow option in arguments, in their order.
std::vector<std::string> ValuesOf(const std::vector<std::string>& arguments,
                                  const std::string& option) {
  std::vector<std::string> values;
  // Stops one short of the end, because an option in the last place has no value. Written as i + 1
  // < size() it also copes with an empty list, where size() - 1 would wrap around.
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == option) values.push_back(arguments[i + 1]);
  }
  return values;
}

// For an option that must be given exactly once. Given never or twice, it returns a text such as
// "(0 values)" or "(2 values)", which fails the comparison and tells the count.
std::string ValueOf(const std::vector<std::string>& arguments, const std::string& option) {
  const std::vector<std::string> values = ValuesOf(arguments, option);
  return values.size() == 1 ? values[0] : "(" + std::to_string(values.size()) + " values)";
}

TEST_P(SigningArgumentsTest, PasswordNeverLiesInAFileOfOurs) {
  const ArgumentsCase& c = GetParam();
  const std::string password = "s3cret pass-phrase 7f1c";
  TempDir dir;
  WriteRecordingSigner(dir);
  WriteFileBytes(dir.Path("dist/setup.exe"), std::string("MZ program"));
  WriteFileBytes(dir.Path("signer.p12"), std::string("key"));
  WriteFileBytes(dir.Path("password.txt"), password + "\n");
  const PrivateTemporaryFolder temporary(dir.Path("tmp"));
  const ScopedEnvironmentVariable path("PATH", dir.Path("bin") + ":" + std::getenv("PATH"));
  // Set in the file cases too, with the same password, so the value that arrives cannot tell the
  // two sources apart; the -readpass path and the kind of file checked below do.
  const ScopedInput typed(password + "\n");

  setuparc::TSignRequest request;
  request.Executable = dir.Path("dist/setup.exe");
  request.Pkcs12 = dir.Path("signer.p12");
  request.PasswordFile = c.typed ? "-" : dir.Path("password.txt");
  request.TimestampUrls = c.timestamp_urls;
  request.ProductName = "Zemrid-1 v2.0";
  ASSERT_NO_THROW(setuparc::SignExecutable(request));

  const std::vector<std::string> arguments = LinesOf(ReadFileBytes(dir.Path("log/arguments")));
  for (const std::string& argument : arguments) {
    // Other processes can see a program's command line. Looking for the first part of the password
    // also catches one that was split at its spaces.
    EXPECT_EQ(argument.find("s3cret"), std::string::npos) << argument;
  }
  // A typed password comes through a pipe; a password file is the user's own.
  EXPECT_EQ(ValueOf(arguments, "-readpass"),
            c.typed ? setuparc::kPipedTextPath : dir.Path("password.txt"));
  // The log is appended to, so equality also shows that the signer was handed one password file in
  // this run, not several.
  EXPECT_EQ(ReadFileBytes(dir.Path("log/password")), password + "\n");
  const std::string kind = ReadFileBytes(dir.Path("log/kind"));
  // rfind with position 0 tests for a prefix. stat prints the permission bits after the kind, and
  // those are left open.
  EXPECT_EQ(kind.rfind(c.typed ? "fifo " : "regular file ", 0), 0u) << kind;
  // The whole list is compared, so order counts, and a case without addresses requires that no -ts
  // is passed at all.
  EXPECT_EQ(ValuesOf(arguments, "-ts"), c.timestamp_urls);
  // The typed password's file is gone, and the signed copy took the original's place.
  EXPECT_EQ(temporary.Files(), std::vector<std::string>{});
  EXPECT_EQ(ListFiles(dir.Path("dist")), std::vector<std::string>{"setup.exe"});
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, SigningArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"FromFile", false, {}}, ArgumentsCase{"Typed", true, {}},
        ArgumentsCase{"TypedWithTimestamp", true, {"http://timestamp.example/rfc3161"}},
        // osslsigncode tries them in the order given.
        ArgumentsCase{"TimestampsInOrder",
                      false,
                      {"http://b.example/tsa", "http://a.example/tsa", "http://c.example/tsa"}}),
    testing_support::CaseName());

// dist signs the uninstaller, then setup.exe with it inside: one typed line
// is the password of both, each handed over through a pipe of its own.
TEST(Signer, ReadsATypedPasswordOnceForEverySignature) {
  const std::string password = "one line for both 51ab";
  TempDir dir;
  WriteRecordingSigner(dir);
  WriteFileBytes(dir.Path("dist/kaldir.exe"), std::string("MZ uninstaller"));
  WriteFileBytes(dir.Path("dist/setup.exe"), std::string("MZ setup"));
  WriteFileBytes(dir.Path("signer.p12"), std::string("key"));
  const PrivateTemporaryFolder temporary(dir.Path("tmp"));
  const ScopedEnvironmentVariable path("PATH", dir.Path("bin") + ":" + std::getenv("PATH"));
  // Holds a single line. If the second signature read standard input again it would meet its end
  // and fail instead of reusing the first line.
  const ScopedInput typed(password + "\n");

  setuparc::TSigningKey key;
  key.Pkcs12 = dir.Path("signer.p12");
  key.PasswordFile = "-";
  // The same TSigner makes both signatures, which is how the line read for the first is still
  // there for the second.
  const setuparc::TSigner signer(key);
  ASSERT_NO_THROW(signer.Sign(dir.Path("dist/kaldir.exe")));
  ASSERT_NO_THROW(signer.Sign(dir.Path("dist/setup.exe")));

  EXPECT_EQ(ReadFileBytes(dir.Path("log/password")), password + "\n" + password + "\n");
  const std::vector<std::string> kinds = LinesOf(ReadFileBytes(dir.Path("log/kind")));
  // Asserted before the loop, which would otherwise pass on an empty list.
  ASSERT_EQ(kinds.size(), 2u);
  for (const std::string& kind : kinds) EXPECT_EQ(kind.rfind("fifo ", 0), 0u) << kind;
  EXPECT_EQ(temporary.Files(), std::vector<std::string>{});
  EXPECT_EQ(ListFiles(dir.Path("dist")), (std::vector<std::string>{"kaldir.exe", "setup.exe"}));
}

// A time-stamping service that refuses: osslsigncode fails, and so does the
// signing, with the service's answer in words that cannot steer a terminal.
TEST(SigningTimestampRefused, FailsWithTheAnswerEscaped) {
  TempDir dir;
  // The doubled backslashes leave \033 and \007 for the shell's printf, which turns them into the
  // escape and bell bytes. The script fails without writing an output file.
  WriteFileBytes(
      dir.Path("bin/osslsigncode"),
      std::string("#!/bin/sh\n"
                  "printf 'Failed to get timestamp: HTTP 503 \\033]0;owned\\007busy\\n'\n"
                  "printf 'Failed\\n'\nexit 1\n"));
  fs::permissions(testing_support::U8Path(dir.Path("bin/osslsigncode")), fs::perms::owner_all);
  WriteFileBytes(dir.Path("dist/setup.exe"), std::string("MZ program"));
  WriteFileBytes(dir.Path("signer.p12"), std::string("key"));
  WriteFileBytes(dir.Path("password.txt"), std::string("pass\n"));
  const ScopedEnvironmentVariable path("PATH", dir.Path("bin") + ":" + std::getenv("PATH"));

  setuparc::TSignRequest request;
  request.Executable = dir.Path("dist/setup.exe");
  request.Pkcs12 = dir.Path("signer.p12");
  request.PasswordFile = dir.Path("password.txt");
  request.TimestampUrls = {"http://tsa.example/"};
  // The control bytes 033 and 007 each come out as "?", giving "?]0;owned?busy". Of the two lines
  // printed, the message quotes the one with the reason and not the bare "Failed" after it.
  EXPECT_EQ(MessageOf([&] { setuparc::SignExecutable(request); }),
            "osslsigncode could not sign \"" + request.Executable +
                "\": Failed to get timestamp: HTTP 503 ?]0;owned?busy");
  EXPECT_EQ(ReadFileBytes(request.Executable), "MZ program");
  EXPECT_EQ(ListFiles(dir.Path("dist")), std::vector<std::string>{"setup.exe"});
}

// ---- what osslsigncode's verdict is taken for ----------------------------------

struct VerdictCase {
  std::string name;
  std::string standin;  // the osslsigncode in PATH
  TSignatureState state;
  std::string detail_holds;
  bool ran;  // the stand-in ran and wrote down what it was given
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class OsslsigncodeVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

// A program that claims a signature but carries none that can be read: the
// check fails closed whatever osslsigncode does, and osslsigncode is given a
// private copy of the bytes, not the program's name, which is gone after.
TEST_P(OsslsigncodeVerdictTest, FailsClosed) {
  const VerdictCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir.Path("bin/osslsigncode"), c.standin);
  fs::permissions(testing_support::U8Path(dir.Path("bin/osslsigncode")), fs::perms::owner_all);
  fs::create_directories(testing_support::U8Path(dir.Path("log")));
  const std::string program = ProgramClaimingASignature();
  WriteFileBytes(dir.Path("setup.exe"), program);
  const PrivateTemporaryFolder temporary(dir.Path("tmp"));
  const ScopedEnvironmentVariable path("PATH", dir.Path("bin") + ":" + std::getenv("PATH"));
  const ScopedEnvironmentVariable log("STANDIN_LOG", dir.Path("log"));

  const setuparc::TSignatureCheck check = setuparc::CheckSignature(dir.Path("setup.exe"), "");
  EXPECT_EQ(check.State, c.state) << check.Detail;
  EXPECT_NE(check.Detail.find(c.detail_holds), std::string::npos) << check.Detail;
  // No signer may be reported in any of these cases, even when osslsigncode exits with 0.
  EXPECT_FALSE(check.Signer);
  ASSERT_EQ(testing_support::PathExists(dir.Path("log/in")), c.ran);
  if (c.ran) {
    const std::string given = ReadFileBytes(dir.Path("log/in"));
    EXPECT_NE(given, dir.Path("setup.exe"));
    EXPECT_EQ(ReadFileBytes(dir.Path("log/copy")), program);
  }
  EXPECT_EQ(temporary.Files(), std::vector<std::string>{});
}

// Writes down the file it was given and a copy of it, then exits with $1.
std::string RecordingVerifier(int exit_code) {
  // The loop walks the arguments to find the value of -in. The script prints "ok" whatever exit
  // code it is built with, so the Rejects case shows that the exit status decides and not the
  // printed text.
  return "#!/bin/sh\n"
         "while [ $# -gt 1 ]; do [ \"$1\" = -in ] && in=$2; shift; done\n"
         "printf %s \"$in\" >\"$STANDIN_LOG/in\"\n"
         "cp \"$in\" \"$STANDIN_LOG/copy\"\n"
         "echo 'Signature verification: ok'\n"
         "exit " +
         std::to_string(exit_code) + "\n";
}

// In CannotStart the script is found and executable but its interpreter does not exist, so
// starting it fails; that differs from not finding it. In the last case the claimed table at 512
// lies beyond the 328 bytes of the file, so exit status 0 is not enough for Valid.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, OsslsigncodeVerdictTest,
    ::testing::Values(
        VerdictCase{"CannotStart", "#!/nonexistent/sh\nexit 0\n", TSignatureState::CannotCheck,
                    "osslsigncode could not be run: cannot start", false},
        VerdictCase{"Rejects", RecordingVerifier(1), TSignatureState::Invalid,
                    "Signature verification: ok", true},
        // Its exit status says valid, but no signer can be read from the bytes.
        VerdictCase{"AcceptsWhatHoldsNoSigner", RecordingVerifier(0), TSignatureState::Invalid,
                    "its signer cannot be told from its signature: its certificate table lies "
                    "outside the file",
                    true}),
    testing_support::CaseName());

// ---- real signatures ---------------------------------------------------------

// A throwaway authority and a second one that signed nothing of ours, made
// once per test program; skips without osslsigncode, openssl or a program to
// sign.
class SigningTest : public ::testing::Test {
 protected:
  // googletest calls this before the first test of a suite. The fixtures derived from this class
  // inherit it and form suites of their own, so each of those suites gets its own pair of
  // authorities.
  static void SetUpTestSuite() {
#if defined(ZEMRID_MAKE_TEST_CA) && defined(ZEMRID_UNSIGNED_PE)
    // Only whether the program was found matters, not what it answers. Returning here leaves
    // authorities_ null, which is why a skip reason must be set first.
    if (!setuparc::RunProgram("osslsigncode", {"--version"}).Found) {
      skip_reason_ = new std::string("osslsigncode is not installed");
      return;
    }
    authorities_ = new TempDir;
    for (const char* name : {"ca", "other"}) {
      // The script gets the folder to fill as its argument; the tests later take the keys,
      // certificates and password files from it.
      const setuparc::TProgramRun made =
          setuparc::RunProgram("bash", {ZEMRID_MAKE_TEST_CA, authorities_->Path(name)});
      if (made.ExitCode != 0) {
        skip_reason_ = new std::string("make_test_ca.sh failed: " + made.Output);
        return;
      }
    }
#else
    skip_reason_ = new std::string("no x86_64-w64-mingw32-gcc to make a Windows program to sign");
#endif
  }
  static void TearDownTestSuite() {
    // Either pointer may be null here, which delete accepts. Setting both back to null matters
    // because the next derived suite uses the same static members: a stale reason would skip its
    // tests.
    delete authorities_;
    authorities_ = nullptr;
    delete skip_reason_;
    skip_reason_ = nullptr;
  }

  void SetUp() override {
    // A skip in SetUp keeps the test's body from running. The bodies and helpers rely on this, as
    // they use authorities_ without checking it for null.
    if (skip_reason_ != nullptr) GTEST_SKIP() << *skip_reason_;
  }

  static std::string Authority(const std::string& file) { return authorities_->Path("ca/" + file); }
  static std::string Other(const std::string& file) { return authorities_->Path("other/" + file); }

  // A fresh copy of the unsigned program at name in the test's folder.
  std::string Unsigned(const std::string& name) {
#ifdef ZEMRID_UNSIGNED_PE
    // Without the macro there is nothing to copy, but the suite has then been skipped already; the
    // guard just lets the helper compile.
    WriteFileBytes(dir_.Path(name), ReadFileBytes(ZEMRID_UNSIGNED_PE));
#endif
    return dir_.Path(name);
  }

  // A request that should succeed. Tests change one field at a time from here, so a failure can be
  // put down to that field. The product name and address are looked for again in the verifier's
  // output.
  setuparc::TSignRequest Request(const std::string& executable) const {
    setuparc::TSignRequest request;
    request.Executable = executable;
    request.Pkcs12 = Authority("signer.p12");
    request.PasswordFile = Authority("password.txt");
    request.ProductName = "Zemrid-1 v2.0";
    request.ProductUrl = "https://zemrid.example/";
    return request;
  }

  // Signing works in place, so the path returned is that of the unsigned copy, now signed.
  std::string Signed(const std::string& name) {
    const std::string executable = Unsigned(name);
    setuparc::SignExecutable(Request(executable));
    return executable;
  }

  // googletest builds a new fixture object for each test, so no test sees another's programs,
  // while the costly authorities are static and shared.
  TempDir dir_;

 private:
  static TempDir* authorities_;
  static std::string* skip_reason_;
};

TempDir* SigningTest::authorities_ = nullptr;
std::string* SigningTest::skip_reason_ = nullptr;

// line_end is what follows the typed password on standard input; it has no bearing on the case
// that reads the password from a file.
struct PasswordCase {
  std::string name;
  bool typed;
  std::string line_end;
};

void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from SigningTest.
class SignedProgramTest : public SigningTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(SignedProgramTest, VerifiesAgainstTheAuthority) {
  const PasswordCase& c = GetParam();
  const std::string executable = Unsigned("setup.exe");
  // Mode 0740 is one that a newly created file would hardly get by default, so finding it after
  // signing shows that it was carried over to the signed file.
  fs::permissions(testing_support::U8Path(executable),
                  fs::perms::owner_all | fs::perms::group_read);
  const PrivateTemporaryFolder temporary(dir_.Path("tmp"));
  const std::string password = ReadFileBytes(Authority("password.txt"));
  // Cuts the stored password at its first line end and adds the case's own. With "\r\n" the
  // carriage return must not become part of the password; with "" the line is ended by the end of
  // input.
  const ScopedInput typed(password.substr(0, password.find('\n')) + c.line_end);
  setuparc::TSignRequest request = Request(executable);
  if (c.typed) request.PasswordFile = "-";

  ASSERT_NO_THROW(setuparc::SignExecutable(request));

  // Asks osslsigncode directly, so that the signature is confirmed without relying on
  // CheckSignature, which is tested after it.
  const setuparc::TProgramRun verified = setuparc::RunProgram(
      "osslsigncode", {"verify", "-CAfile", Authority("ca.pem"), "-in", executable});
  EXPECT_EQ(verified.ExitCode, 0) << verified.Output;
  EXPECT_NE(verified.Output.find("Message digest algorithm  : SHA256"), std::string::npos);
  EXPECT_NE(verified.Output.find("Text description: Zemrid-1 v2.0"), std::string::npos);
  EXPECT_NE(verified.Output.find("URL description: https://zemrid.example/"), std::string::npos);

  const setuparc::TSignatureCheck check = setuparc::CheckSignature(executable, Authority("ca.pem"));
  EXPECT_EQ(check.State, TSignatureState::Valid) << check.Detail;
  EXPECT_EQ(check.Detail, "CN=Zemrid Test Code Signing, O=Zemrid Test Publisher");
  // The signer, not the authority's certificate that comes first in the signature.
  ASSERT_TRUE(check.Signer);
  // Compares the encoded certificate itself, as a subject can be shared by several certificates.
  EXPECT_EQ(check.Signer->Der, setuparc::ReadCertificateFile(Authority("signer.pem")).Der);

  // Nothing left beside it or in the temporary folder; its mode kept.
  EXPECT_EQ(ListFiles(dir_.Path()), std::vector<std::string>{"setup.exe"});
  EXPECT_EQ(temporary.Files(), std::vector<std::string>{});
  EXPECT_EQ(fs::status(testing_support::U8Path(executable)).permissions(),
            fs::perms::owner_all | fs::perms::group_read);
}

// One typed line signs two programs, each valid against the authority.
TEST_F(SigningTest, OneTypedPasswordSignsEveryProgram) {
  const std::string password = ReadFileBytes(Authority("password.txt"));
  const ScopedInput typed(password);
  // Keeps just the TSigningKey part of a full request. The executable's name plays no part in it,
  // because each call to Sign brings its own.
  setuparc::TSigningKey key = Request("");
  key.PasswordFile = "-";
  const setuparc::TSigner signer(key);
  for (const char* name : {"kaldir.exe", "setup.exe"}) {
    const std::string executable = Unsigned(name);
    ASSERT_NO_THROW(signer.Sign(executable)) << name;
    const setuparc::TSignatureCheck check =
        setuparc::CheckSignature(executable, Authority("ca.pem"));
    EXPECT_EQ(check.State, TSignatureState::Valid) << name << ": " << check.Detail;
  }
}

// Two certificates of one authority with one subject: only the certificate
// itself tells their signatures apart, and it does.
TEST_F(SigningTest, TellsTwoSignersOfOneSubjectApart) {
  const setuparc::TCertificate first = setuparc::ReadCertificateFile(Authority("signer.pem"));
  const setuparc::TCertificate second =
      setuparc::ReadCertificateFile(Authority("other-signer.pem"));
  // Both assertions guard the test's premise: with different subjects, or with one and the same
  // certificate, the comparison below would prove nothing.
  ASSERT_EQ(first.Subject, second.Subject);
  ASSERT_NE(first.Der, second.Der);
  // The first element spells out the pair type, which the second one takes over. The pointers
  // refer to the two locals above, which outlive the loop.
  for (const auto& [key, expected] :
       {std::pair<const char*, const setuparc::TCertificate*>{"signer.p12", &first},
        {"other-signer.p12", &second}}) {
    // Unsigned writes the program anew, so the second round starts from an unsigned file and not
    // from the one signed in the first.
    setuparc::TSignRequest request = Request(Unsigned("setup.exe"));
    // The password file stays the one set by Request, so both PKCS#12 files must open with the
    // same password.
    request.Pkcs12 = Authority(key);
    ASSERT_NO_THROW(setuparc::SignExecutable(request)) << key;
    const setuparc::TSignatureCheck check =
        setuparc::CheckSignature(request.Executable, Authority("ca.pem"));
    // Asserted because the next line reads through Signer, which need not be set in other states.
    ASSERT_EQ(check.State, TSignatureState::Valid) << key << ": " << check.Detail;
    EXPECT_EQ(check.Signer->Der, expected->Der) << key;
  }
}

INSTANTIATE_TEST_SUITE_P(Passwords, SignedProgramTest,
                         ::testing::Values(PasswordCase{"FromFile", false, "\n"},
                                           PasswordCase{"Typed", true, "\n"},
                                           PasswordCase{"TypedWithCrLf", true, "\r\n"},
                                           PasswordCase{"TypedLastLine", true, ""}),
                         testing_support::CaseName());

// ---- checks and failures ------------------------------------------------------

enum class TFile { Unsigned, Signed, SignedByOtherSaysUnsigned, ChangedByte, NotAProgram, Missing };
// The certificate file a check is given as its root of trust: the one behind the signature, an
// unrelated one, or a path where no file exists.
enum class TTrust { Authority, OtherAuthority, MissingFile };

struct CheckCase {
  std::string name;
  TFile file;
  TTrust trust;
  TSignatureState state;
  std::string detail_holds;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class SignatureCheckTest : public SigningTest, public ::testing::WithParamInterface<CheckCase> {
 protected:
  // Puts the file to be checked at setup.exe whatever its kind, so the cases can look for that one
  // name in the detail.
  std::string Make(TFile file) {
    const std::string executable = dir_.Path("setup.exe");
    switch (file) {
      case TFile::Unsigned:
        return Unsigned("setup.exe");
      case TFile::Signed:
        return Signed("setup.exe");
      case TFile::SignedByOtherSaysUnsigned: {
        // An untrusted key whose description is what osslsigncode prints
        // for an unsigned file.
        setuparc::TSignRequest request = Request(Unsigned("setup.exe"));
        request.Pkcs12 = Other("signer.p12");
        request.PasswordFile = Other("password.txt");
        // This text ends up among osslsigncode's output. Taking it there for "unsigned" would hide
        // a bad signature, so the case expects Invalid.
        request.ProductName = "No signature found";
        setuparc::SignExecutable(request);
        break;
      }
      case TFile::ChangedByte: {
        std::string bytes = ReadFileBytes(Signed("setup.exe"));
        // In the code, past the headers and far from the signature at the end.
        bytes[1024] = static_cast<char>(bytes[1024] ^ 0x01);
        WriteFileBytes(executable, bytes);
        break;
      }
      case TFile::NotAProgram:
        WriteFileBytes(executable, std::string("[Setup]\n"));
        break;
      case TFile::Missing:
        break;
    }
    return executable;
  }

  std::string Trusted(TTrust trust) {
    switch (trust) {
      case TTrust::Authority:
        return Authority("ca.pem");
      case TTrust::OtherAuthority:
        return Other("ca.pem");
      case TTrust::MissingFile:
        break;
    }
    // No test creates this file, so the check has a path that cannot be opened.
    return dir_.Path("missing.pem");
  }
};

TEST_P(SignatureCheckTest, TellsTheState) {
  const CheckCase& c = GetParam();
  const std::string executable = Make(c.file);
  const setuparc::TSignatureCheck check = setuparc::CheckSignature(executable, Trusted(c.trust));
  EXPECT_EQ(check.State, c.state) << check.Detail;
  // Every state must come with an explanation, Valid and Unsigned included.
  EXPECT_FALSE(check.Detail.empty());
  EXPECT_NE(check.Detail.find(c.detail_holds), std::string::npos) << check.Detail;
}

// A program or certificate file that is missing gives CannotCheck, since nothing was judged, while
// a file that is there but is no program gives Invalid. The closing quote in details such as
// "missing.pem\"" requires the quoted path to end with that name.
INSTANTIATE_TEST_SUITE_P(
    States, SignatureCheckTest,
    ::testing::Values(CheckCase{"Unsigned", TFile::Unsigned, TTrust::Authority,
                                TSignatureState::Unsigned, "not signed: authenticity not checked"},
                      CheckCase{"UntrustedSignerSaysNoSignatureFound",
                                TFile::SignedByOtherSaysUnsigned, TTrust::Authority,
                                TSignatureState::Invalid, "certificate"},
                      CheckCase{"ChangedByte", TFile::ChangedByte, TTrust::Authority,
                                TSignatureState::Invalid, "MISMATCH"},
                      CheckCase{"OtherAuthority", TFile::Signed, TTrust::OtherAuthority,
                                TSignatureState::Invalid, "certificate"},
                      CheckCase{"NotAProgram", TFile::NotAProgram, TTrust::Authority,
                                TSignatureState::Invalid, "not a Windows program"},
                      CheckCase{"MissingProgram", TFile::Missing, TTrust::Authority,
                                TSignatureState::CannotCheck, "setup.exe\""},
                      CheckCase{"MissingCaFile", TFile::Signed, TTrust::MissingFile,
                                TSignatureState::CannotCheck, "missing.pem\""}),
    testing_support::CaseName());

// Nothing stands for the cases where the files are all in order and the typed input is what is
// wrong.
enum class TBreak { Nothing, WrongPassword, MissingPkcs12, MissingPasswordFile, NotAProgram };

struct FailureCase {
  std::string name;
  TBreak broken;
  std::string typed;  // standard input, when the password is typed
  std::vector<std::string> message_holds;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SigningFailureTest : public SigningTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure names its cause, and the executable stays as it was with
// nothing left beside it or in the temporary folder.
TEST_P(SigningFailureTest, NamesTheCauseAndChangesNothing) {
  const FailureCase& c = GetParam();
  setuparc::TSignRequest request = Request(Unsigned("setup.exe"));
  // Written in every case, and before the folder is listed, so it appears in both listings and
  // does not count as something left behind.
  WriteFileBytes(dir_.Path("wrong.txt"), std::string("wrong\n"));
  switch (c.broken) {
    case TBreak::Nothing:
      request.PasswordFile = "-";
      break;
    case TBreak::WrongPassword:
      request.PasswordFile = dir_.Path("wrong.txt");
      break;
    case TBreak::MissingPkcs12:
      request.Pkcs12 = dir_.Path("missing.p12");
      break;
    case TBreak::MissingPasswordFile:
      request.PasswordFile = dir_.Path("missing.txt");
      break;
    case TBreak::NotAProgram:
      // Done before the contents are recorded below, so "unchanged" is measured against this text
      // and not against the original program.
      WriteFileBytes(request.Executable, std::string("[Setup]\n"));
      break;
  }
  // Both records are taken after the case's damage and before signing; taken any earlier they
  // would report the test's own changes.
  const std::string before = ReadFileBytes(request.Executable);
  const std::vector<std::string> files = ListFiles(dir_.Path());
  const PrivateTemporaryFolder temporary(dir_.Path("tmp"));
  const ScopedInput typed(c.typed);

  // Only an ESigningError supplies a message here, so each cause, a missing file included, has to
  // arrive as that type.
  const std::string message = MessageOf([&] { setuparc::SignExecutable(request); });
  for (const std::string& piece : c.message_holds) {
    EXPECT_NE(message.find(piece), std::string::npos) << message << "\nlacks: " << piece;
  }
  EXPECT_EQ(ReadFileBytes(request.Executable), before);
  EXPECT_EQ(ListFiles(dir_.Path()), files);
  EXPECT_EQ(temporary.Files(), std::vector<std::string>{});
}

// The two typed cases are told apart: an input that ends without a line means no password was
// given, while a lone line end gives a password of length zero. Each has its own message. A wrong
// password and a file that is no program are reported as osslsigncode's failure, with the program
// named.
INSTANTIATE_TEST_SUITE_P(
    Causes, SigningFailureTest,
    ::testing::Values(
        FailureCase{"WrongPassword",
                    TBreak::WrongPassword,
                    "",
                    {"osslsigncode could not sign", "setup.exe\"", "Wrong password"}},
        FailureCase{"MissingPkcs12", TBreak::MissingPkcs12, "", {"PKCS#12", "missing.p12\""}},
        FailureCase{"MissingPasswordFile",
                    TBreak::MissingPasswordFile,
                    "",
                    {"password file", "missing.txt\""}},
        FailureCase{"NothingTyped", TBreak::Nothing, "", {"No password on standard input"}},
        FailureCase{"EmptyLineTyped",
                    TBreak::Nothing,
                    "\n",
                    {"password read from standard input is empty"}},
        FailureCase{"NotAProgram",
                    TBreak::NotAProgram,
                    "",
                    {"osslsigncode could not sign", "setup.exe\""}}),
    testing_support::CaseName());

#endif  // !_WIN32

}  // namespace
