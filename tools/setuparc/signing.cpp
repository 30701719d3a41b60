/*
 * Runs osslsigncode to sign executables and to check signatures, and turns its exit status and
 * output into ESigningError or a TSignatureCheck. Signing goes through TSigner, which checks the
 * key and takes the password once, then for each Sign has a copy written beside the executable and
 * moves it into place after success. Checking writes the given bytes to a private temporary file
 * for osslsigncode and reads the signer from those same bytes. Output is used for messages; the
 * exit status and the signer's certificate decide the result.
 */
#include "signing.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <vector>

#include "backup/exceptions.h"
#include "backup/file_system.h"
#include "backup/stream.h"
#include "certificate_table.h"
#include "console.h"
#include "der.h"
#include "external_program.h"
#include "pe_image.h"
#include "removal_on_signal.h"
#include "signer_certificate.h"
#include "temporary_file.h"
#include "tools/cli/shown_name.h"

namespace setuparc {
namespace {

constexpr const char* kSigner = "osslsigncode";
constexpr const char* kSignerMissing =
    "osslsigncode not found: install the Debian package osslsigncode";

// Throws EFOpenError naming path when it cannot be opened for reading.
void OpenForReading(const std::string& path) {
  // The open itself is the test: nothing is read, and the stream goes at the end of the function.
  backup::TFileStream probe(path, backup::TFileMode::fmOpenReadDenyWrite);
}

// An empty path gets its own message, because an open error naming no file would tell the user
// little. what is put into both sentences, so it must read well after "No" and "The".
void RequireReadable(const std::string& path, const std::string& what) {
  if (path.empty()) throw ESigningError("No " + what + " given");
  try {
    OpenForReading(path);
  } catch (const backup::EFOpenError& e) {
    throw ESigningError("The " + what + " cannot be read. " + e.what());
  }
}

// Cuts spaces, tabs and carriage returns from both ends and drops blank lines, so output with CRLF
// ends compares equal to output with LF. "  ab \r" has first 2 and last 3, which gives the two
// characters "ab".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const std::size_t last = line.find_last_not_of(" \t\r");
    lines.push_back(line.substr(first, last - first + 1));
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
  return text;
}

// OpenSSL's own trace, "<thread>:error:<code>:<library>:<function>:<reason>:
// <source file>:<line>:<detail>", shortened to its detail or else its reason:
// osslsigncode 2.5 names a rejected certificate chain only there.
bool ShortenLibraryTrace(std::string& line) {
  const std::size_t marker = line.find(":error:");
  // A colon is no hexadecimal digit, so the first character outside the set sits at marker exactly
  // when all before it is a thread number. An ordinary message that merely contains ":error:" is
  // left alone.
  if (marker == 0 || marker == std::string::npos ||
      line.find_first_not_of("0123456789ABCDEFabcdef") != marker) {
    return false;
  }
  std::vector<std::string> fields;
  std::size_t from = 0;
  // Eight fields are split off and the rest is the detail, which may hold colons itself.
  // "7F:error:0A:lib:fn:bad:f.c:12:depth 1: x" gives "depth 1: x"; without a detail, field 5,
  // "bad", is taken. At the last field find returns npos, which min turns into the line's end, so
  // from passes the end and the loop stops.
  for (int i = 0; i < 8 && from <= line.size(); ++i) {
    const std::size_t to = std::min(line.find(':', from), line.size());
    fields.push_back(line.substr(from, to - from));
    from = to + 1;
  }
  const std::string detail = from < line.size() ? line.substr(from) : std::string();
  if (!detail.empty()) {
    line = detail;
  } else if (fields.size() > 5 && !fields[5].empty()) {
    line = fields[5];
  }
  // True even when neither detail nor reason was found and the line stayed whole: it is a library
  // trace all the same, and counts as a reason.
  return true;
}

// Compares the whole trimmed line, so a sentence that contains "Failed" is kept.
bool IsStatusWord(const std::string& line) { return line == "Failed" || line == "Succeeded"; }

bool SaysWhatWentWrong(const std::string& line) {
  // The search is case-sensitive: "rror" finds both "Error" and "error", while the two spellings
  // of "fail" are listed apart.
  for (const char* word : {"rror", "fail", "Fail", "MISMATCH", "Warning", "invalid", "not found",
                           "No signature", "unsupported"}) {
    if (line.find(word) != std::string::npos) return true;
  }
  return false;
}

// osslsigncode's message without the status word, each line once; with
// only_reasons, only the lines that say what went wrong when there are any,
// not those that merely describe the file.
std::string OsslsigncodeWords(const TProgramRun& run, bool only_reasons) {
  std::vector<std::string> plain;
  std::vector<std::string> reasons;
  // Each line is a copy, because it is shortened and escaped before it is compared.
  for (std::string line : Lines(run.Output)) {
    if (IsStatusWord(line)) continue;
    const bool trace = ShortenLibraryTrace(line);
    // Its words carry what a signer or a server chose: shown, never obeyed.
    line = cli::WithoutControls(line);
    // Compared after shortening, so two traces that differ only in thread or error code count as
    // one.
    if (std::find(plain.begin(), plain.end(), line) != plain.end()) continue;
    plain.push_back(line);
    if (trace || SaysWhatWentWrong(line)) reasons.push_back(line);
  }
  if (only_reasons && !reasons.empty()) return Joined(reasons);
  if (!plain.empty()) return Joined(plain);
  // Reached when the output was empty or held nothing but status words.
  return "no message, exit code " + std::to_string(run.ExitCode);
}

std::string ReadPasswordLine() {
  std::string line;
  if (!ReadLine(line)) throw ESigningError("No password on standard input: it ended first");
  // getline-style input may leave the carriage return of a CRLF line end. Other characters, spaces
  // included, belong to the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) throw ESigningError("The password read from standard input is empty");
  return line;
}

// A name beside the executable that nothing has: osslsigncode refuses to
// write over an existing file.
std::string FreeNameBeside(const std::string& executable) {
  // The first try for "setup.exe" is "setup.exe.signing0.tmp". The name stays in the executable's
  // folder so that the later rename does not cross file systems. Whatever is not plainly Missing
  // counts as taken.
  for (int n = 0; n < 100; ++n) {
    const std::string name = executable + ".signing" + std::to_string(n) + ".tmp";
    if (backup::QueryPath(name, false).Kind == backup::TPathKind::Missing) return name;
  }
  throw ESigningError("No free name for the signed copy of \"" + executable + "\" (" + executable +
                      ".signing0.tmp to .signing99.tmp are all taken)");
}

// Option and value are separate elements, so paths and names need no quoting. Empty words leave
// out their option altogether, and each timestamp URL adds a -ts of its own in the given order.
std::vector<std::string> SignArguments(const TSigningKey& key, const std::string& password_file,
                                       const std::string& input, const std::string& output) {
  std::vector<std::string> arguments = {"sign",        "-pkcs12", key.Pkcs12, "-readpass",
                                        password_file, "-h",      "sha256"};
  if (!key.ProductName.empty()) arguments.insert(arguments.end(), {"-n", key.ProductName});
  if (!key.ProductUrl.empty()) arguments.insert(arguments.end(), {"-i", key.ProductUrl});
  for (const std::string& url : key.TimestampUrls) arguments.insert(arguments.end(), {"-ts", url});
  arguments.insert(arguments.end(), {"-in", input, "-out", output});
  return arguments;
}

// The temporary files' errors, already naming their file, as signing errors.
template <typename Action>
void AsSigningError(const Action& action) {
  // ESigningError is not a backup::Exception, so one thrown by the action passes through with its
  // text unchanged.
  try {
    action();
  } catch (const backup::Exception& e) {
    throw ESigningError(e.what());
  }
}

}  // namespace

TSigner::TSigner(TSigningKey key) : key_(std::move(key)) {
  AsSigningError([this] {
    RequireReadable(key_.Pkcs12, "PKCS#12 file (certificate and key)");
    if (key_.PasswordFile == "-") {
      // The line end is put back because the text stands in for a password file. It counts towards
      // kMaxPipedText, checked here so that a password too long for the pipe is refused before
      // anything is signed.
      typed_password_ = ReadPasswordLine() + "\n";
#ifndef _WIN32
      if (typed_password_.size() > kMaxPipedText) {
        throw ESigningError("The password is too long");
      }
#endif
    } else {
      RequireReadable(key_.PasswordFile, "password file");
    }
  });
}

void TSigner::Sign(const std::string& executable) const {
  AsSigningError([this, &executable] {
    RequireReadable(executable, "executable to sign");
    const bool typed = key_.PasswordFile == "-";
    // Holds the name before osslsigncode creates the file, so a failure at any later step cleans
    // up what was written. Destructors do not run when a signal ends the process; the object below
    // covers that case.
    TTemporaryFile signed_copy(FreeNameBeside(executable));
    const TRemovedOnSignal signed_copy_removed(signed_copy.Path(), TRemoval::File);
#ifdef _WIN32
    // Windows has no descriptor name osslsigncode could open: the password
    // waits in a file of the user's own while osslsigncode runs, gone at
    // every end.
    std::optional<TTemporaryFile> password_copy;
    // Declared outside the if, since the password file has to last until RunProgram returns.
    std::optional<TRemovedOnSignal> password_copy_removed;
    std::string password_file = key_.PasswordFile;
    if (typed) {
      password_copy.emplace(WritePrivateTemporaryFile(typed_password_));
      password_copy_removed.emplace(password_copy->Path(), TRemoval::File);
      password_file = password_copy->Path();
    }
    const TProgramRun run =
        RunProgram(kSigner, SignArguments(key_, password_file, executable, signed_copy.Path()));
#else
    const std::vector<std::string> arguments = SignArguments(
        key_, typed ? kPipedTextPath : key_.PasswordFile, executable, signed_copy.Path());
    const TProgramRun run = typed ? RunProgramWithPipedText(kSigner, arguments, typed_password_)
                                  : RunProgram(kSigner, arguments);
#endif
    // Found comes first: without a program that ran, the exit code says nothing about signing.
    if (!run.Found) throw ESigningError(kSignerMissing);
    if (run.ExitCode != 0) {
      throw ESigningError("osslsigncode could not sign \"" + executable +
                          "\": " + OsslsigncodeWords(run, false));
    }
    // Success is not believed without a plain file at the name, as the next step replaces the
    // user's executable with it.
    if (backup::QueryPath(signed_copy.Path(), false).Kind != backup::TPathKind::File) {
      throw ESigningError("osslsigncode reported success but wrote no \"" + signed_copy.Path() +
                          "\"");
    }
    ReplaceFileWith(executable, signed_copy.Path());
    // Must follow the replacement: if that throws, the destructor still has the path and removes
    // the signed copy.
    signed_copy.Keep();
  });
}

void SignExecutable(const TSignRequest& request) {
  // The executable is checked first, as a signing of it would.
  AsSigningError([&request] { RequireReadable(request.Executable, "executable to sign"); });
  // The constructor may wait for a typed password, which is why an unreadable executable is
  // refused before it. The request is sliced to its TSigningKey part here, and Sign gets the path
  // on its own.
  TSigner(request).Sign(request.Executable);
}

TSignatureCheck CheckProgramSignature(std::string_view program, const std::string& ca_file) {
  try {
    // Tested before the program is looked at, so an unreadable CA file gives CannotCheck even for
    // an unsigned program.
    if (!ca_file.empty()) OpenForReading(ca_file);
  } catch (const backup::Exception& e) {
    return {TSignatureState::CannotCheck, e.what(), std::nullopt};
  }
  switch (ReadCertificateTable(program)) {
    case TCertificateTable::NotAProgram:
      return {TSignatureState::Invalid, "not a Windows program, so it cannot carry a signature",
              std::nullopt};
    case TCertificateTable::Absent:
      return {TSignatureState::Unsigned, "not signed: authenticity not checked", std::nullopt};
    case TCertificateTable::Present:
      break;
  }
  // osslsigncode checks a copy of the very bytes the signer is read from
  // and the caller checked, not a name whose file may change meanwhile.
  std::optional<TTemporaryFile> copy;
  std::optional<TRemovedOnSignal> copy_removed;
  try {
    copy.emplace(WritePrivateTemporaryFile(std::string(program)));
    copy_removed.emplace(copy->Path(), TRemoval::File);
  } catch (const backup::Exception& e) {
    return {TSignatureState::CannotCheck, std::string("no copy to check: ") + e.what(),
            std::nullopt};
  }
  std::vector<std::string> arguments = {"verify"};
  if (!ca_file.empty()) arguments.insert(arguments.end(), {"-CAfile", ca_file});
  arguments.insert(arguments.end(), {"-in", copy->Path()});

  const TProgramRun run = RunProgram(kSigner, arguments);
  if (!run.Found) return {TSignatureState::CannotCheck, kSignerMissing, std::nullopt};
  // Kept apart from other failures: -1 means osslsigncode did not run, which says nothing of the
  // signature, whereas any other nonzero status makes it Invalid.
  if (run.ExitCode == -1) {
    return {TSignatureState::CannotCheck,
            "osslsigncode could not be run: " + OsslsigncodeWords(run, false), std::nullopt};
  }
  // The exit status alone decides: the output holds texts the signer chose,
  // such as the description, and may say anything.
  if (run.ExitCode != 0) {
    return {TSignatureState::Invalid, OsslsigncodeWords(run, true), std::nullopt};
  }
  try {
    TCertificate signer = SignerCertificate(program);
    // A copy, because signer is moved into the result in the same statement and must keep its own
    // Subject.
    std::string subject = signer.Subject;
    return {TSignatureState::Valid, std::move(subject), std::move(signer)};
  } catch (const EDerError& e) {
    // A signature osslsigncode accepted still ends as Invalid here, for instance when a second one
    // is nested in it.
    return {TSignatureState::Invalid,
            std::string("its signer cannot be told from its signature: ") + e.what(), std::nullopt};
  }
}

TSignatureCheck CheckSignature(const std::string& executable, const std::string& ca_file) {
  std::string program;
  try {
    program = ReadProgramFile(executable);
  } catch (const backup::Exception& e) {
    return {TSignatureState::CannotCheck, e.what(), std::nullopt};
  }
  return CheckProgramSignature(program, ca_file);
}

}  // namespace setuparc
