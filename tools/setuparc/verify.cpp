// setuparc verify: whether a folder is a whole, sound distribution, one
// line per check.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "backup/archive_scan.h"
#include "backup/cp1254.h"
#include "backup/exceptions.h"
#include "backup/file_system.h"
#include "backup/path_rules.h"
#include "backup/stream.h"
#include "backup/windows_names.h"
#include "certificate.h"
#include "certificate_table.h"
#include "commands.h"
#include "distribution.h"
#include "pe_image.h"
#include "release/manifest.h"
#include "release/setup_text.h"
#include "release_spaces.h"
#include "sha256.h"
#include "signing.h"
#include "tools/cli/shown_name.h"
#include "whole_file.h"

namespace setuparc {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIntro =
    "Checks that the folder DIST is a whole, sound distribution and prints one\n"
    "line per check, PASS or FAIL (SKIP where there is nothing to check):\n"
    "setup.txt readable (its two lines as the window shows them); setup.0 and\n"
    "setup.1 whole over all their volumes, every block inflating, no volume read\n"
    "by both; Zemrid1.exe, okubeni.rtf and zemrid1.chm in setup.0; no two files\n"
    "landing on one name and no name the installation refuses; setup.exe a\n"
    "Windows program; SHA256SUMS, when present, listing every file and matching\n"
    "(it shows damage, not tampering: anyone can write it anew). Each file must be\n"
    "a plain file (no link, FIFO or device) no larger than setup.exe reads:\n"
    "setup.txt 1 MiB, setup.exe 512 MiB.\n"
    "\n"
    "Authenticity: setup.exe made by setuparc dist carries the SHA-256 of setup.txt\n"
    "and of every volume (its manifest), and its signature covers them. The manifest\n"
    "must name setup.txt and every volume the archives read, and each file must\n"
    "match; a manifest that cannot be read fails. A signed setup.exe without a\n"
    "manifest fails (its signature covers none of the files beside it); an unsigned\n"
    "one without a manifest is skipped. Whether setup.exe is signed is read from its\n"
    "certificate table; whether a signature is valid, from osslsigncode verify's\n"
    "exit status alone (its words are shown, never trusted). A signed setup.exe's\n"
    "uninstaller, which the installation writes, is taken out of it and must carry\n"
    "a valid signature too. A signature that cannot be checked (osslsigncode\n"
    "missing or failing to start) fails, and so does an unsigned release when\n"
    "--ca-file or --signer asks for a signature. The signer is the certificate the\n"
    "signature names, read from setup.exe itself; --signer compares it with the\n"
    "given one byte for byte. The last line says whether the release is signed, by\n"
    "whom, and that its signature covers setup.txt, every volume and the\n"
    "uninstaller.\n";

constexpr const char* kOutro = "Exit status 0 only when no check failed.\n";

// Prints each verdict as it is reached and remembers whether one was a failure. Once set, failed_
// is not reset, so the exit status covers the whole run; a skipped check does not touch it.
class TReport {
 public:
  void Pass(const std::string& what) { Line("PASS", what); }
  void Fail(const std::string& what) {
    Line("FAIL", what);
    failed_ = true;
  }
  void Skip(const std::string& what) { Line("SKIP", what); }
  // The text is printed with either verdict, so callers build what from the same condition they
  // pass.
  void Check(bool passed, const std::string& what) { passed ? Pass(what) : Fail(what); }
  bool Failed() const { return failed_; }

 private:
  static void Line(const char* verdict, const std::string& what) {
    // The one place where report lines are written: names taken from archives and certificates go
    // through ShownName here, so callers pass them as they are.
    std::cout << verdict << "  " << cli::ShownName(what) << "\n";
  }
  bool failed_ = false;
};

struct TReadArchive {
  // Empty when the archive could not be scanned, which differs from an archive without files:
  // later checks that need the volumes are then left out.
  std::optional<backup::TArchiveSummary> Summary;
  std::vector<std::string> Names;  // the bare names the installation restores, UTF-8
};

std::string List(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Reports one failure and returns an empty result when the scan throws; otherwise prints one line
// for the contents and one for the names. program is handed to WhyNameRefused, whose rules may
// differ between the two archives.
TReadArchive CheckArchive(const std::string& dist, const char* archive, bool program,
                          TReport& report) {
  TReadArchive read;
  const std::string path = Utf8Path(fs::u8path(dist) / archive);
  // Volumes are plain files only, so a FIFO or a device cannot hold the scan;
  // the engine says only "Cannot read archive" of a first volume it could
  // not open, so the opener's own reason is kept to be shown.
  std::string refused_volume;
  // Notes the reason and throws again, so the scan still fails as it would without the wrapper.
  // The lambda holds a reference to refused_volume, which must outlive the scan.
  const backup::TVolumeOpener open_volume = [&refused_volume](const std::string& volume) {
    try {
      return backup::OpenPlainVolumeFile(volume);
    } catch (const backup::EFOpenError& error) {
      refused_volume = error.what();
      throw;
    }
  };
  try {
    read.Summary = backup::ScanArchive(path, {}, 0, open_volume);
  } catch (const std::exception& error) {
    // The opener's reason wins when there is one; an error in the archive's own data leaves
    // refused_volume empty and shows the scan's message.
    report.Fail(std::string(archive) + ": " +
                (refused_volume.empty() ? error.what() : refused_volume));
    return read;
  }
  std::vector<std::string> volumes;
  std::size_t files = 0;
  std::vector<std::string> refused;
  for (const std::string& volume : read.Summary->VolumeNames) {
    volumes.push_back(Utf8Path(fs::u8path(volume).filename()));
  }
  for (const backup::TArchiveEntry& entry : read.Summary->Entries) {
    // The file list is the archive's own bookkeeping, so it is neither counted nor checked as a
    // restored name.
    if (entry.IsFileList) continue;
    ++files;
    const std::optional<std::string> target =
        backup::TargetPath(std::string("D") + backup::kPathDelim, entry.StoredName, false);
    // Stored names are in code page 1254 and are converted for the messages.
    const std::string stored = backup::Cp1254ToUtf8(entry.StoredName);
    if (!target) {
      // A name without a target is not added to Names, so it can neither collide nor satisfy the
      // search for required files.
      refused.push_back(stored + ": the installation refuses the name");
      continue;
    }
    const std::string name = target->substr(2);
    // Added before WhyNameRefused is asked, so a name refused by that rule still takes part in the
    // collision check.
    read.Names.push_back(name);
    const std::string why = WhyNameRefused(name, program);
    if (!why.empty()) refused.push_back(stored + ": " + why);
  }
  // Reaching this line is the proof: a block that does not inflate would have made the scan throw.
  // Bad names are a separate verdict on the next line.
  report.Pass(std::string(archive) + ": " + std::to_string(files) + " files in " +
              std::to_string(volumes.size()) + " volume(s) (" + List(volumes) +
              "), every block inflates");
  // Works on target names, not stored ones, because two different stored names can lead to the
  // same file.
  for (const auto& [first, second] : CollidingNames(read.Names)) {
    refused.push_back(second + ": lands on the same file as " + first);
  }
  report.Check(refused.empty(),
               std::string(archive) + ": names " +
                   (refused.empty() ? "all restorable, none shared" : List(refused)));
  return read;
}

void CheckSetupText(TFolderSums& sums, TReport& report) {
  const std::string path = Utf8Path(fs::u8path(sums.Folder()) / kSetupTextName);
  try {
    // Whole, as setup.exe with a manifest reads it, and never more than it
    // would; summed from the bytes read.
    const std::string bytes = ReadWholeFile(path, release::kMaxSetupTextSize);
    // Summed before parsing, from the bytes already in memory, so the text that is judged and the
    // text that is summed cannot differ.
    sums.Read(kSetupTextName, bytes);
    const release::TSetupText text = release::ParseSetupText(bytes);
    // An empty name fails the check; an empty description is accepted and shown as "".
    report.Check(!text.Name.empty(), std::string(kSetupTextName) + ": \"" + text.Name + "\" / \"" +
                                         text.Description + "\"");
  } catch (const std::exception& error) {
    // An exception from the parser ends here as well, so the sum checks that follow hear of the
    // same problem.
    sums.Unreadable(kSetupTextName, error.what());
    report.Fail(std::string(kSetupTextName) + ": " + error.what());
  }
}

// Every file of the distribution listed, each with its sum.
void CheckSums(TFolderSums& sums, const std::vector<std::string>& files, TReport& report) {
  const std::string path = Utf8Path(fs::u8path(sums.Folder()) / kSumsFile);
  if (!backup::FileExists(path)) {
    report.Skip(std::string(kSumsFile) + ": none");
    return;
  }
  std::map<std::string, std::string> listed;
  try {
    std::istringstream lines(ReadWholeFile(path, kMaxSumsSize));
    for (std::string line; std::getline(lines, line);) {
      // Lets a list with CRLF line ends be read; otherwise the carriage return would become part
      // of the name and no file would be found.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // 64 characters of sum, two spaces and at least one of name make 67. A blank line fails too,
      // while the newline that ends the last line yields no extra one.
      if (line.size() < 67 || line.compare(64, 2, "  ") != 0) {
        report.Fail(std::string(kSumsFile) + ": a line is not \"<sha256>  <name>\": " + line);
        return;
      }
      // The name starts at 66, after the sum and the spaces. If a name is listed twice, the later
      // line counts.
      listed[line.substr(66)] = line.substr(0, 64);
    }
  } catch (const std::exception& error) {
    report.Fail(std::string(kSumsFile) + ": " + error.what());
    return;
  }
  std::vector<std::string> problems;
  // Goes on after a problem, so that one run names all the files at fault.
  for (const std::string& name : files) {
    const auto found = listed.find(name);
    if (found == listed.end()) {
      problems.push_back(name + " is not listed");
      continue;
    }
    try {
      // Of may throw for a file that could not be read; that becomes a problem of this file alone,
      // and the loop continues.
      if (sums.Of(name) != found->second) {
        problems.push_back(name + " does not match its sum");
      }
    } catch (const std::exception& error) {
      problems.push_back(name + ": " + error.what());
    }
    // Taking out what was found leaves in listed just the names no check has read, which the next
    // loop reports.
    listed.erase(found);
  }
  for (const auto& [name, sum] : listed) problems.push_back(name + " is listed but not read");
  report.Check(
      problems.empty(),
      std::string(kSumsFile) + ": " +
          (problems.empty() ? std::to_string(files.size()) + " files match" : List(problems)));
}

// What the signatures must prove beyond being valid.
struct TTrust {
  std::string CaFile;                  // empty: osslsigncode's default store
  std::optional<TCertificate> Signer;  // the one certificate that may have signed

  // The options that ask for a signature, so that an unsigned release
  // fails; empty when none does.
  std::string Demand() const {
    // The result serves as a flag and as text: callers test it for empty and otherwise quote it in
    // their message.
    if (!CaFile.empty() && Signer) return "--ca-file and --signer";
    if (!CaFile.empty()) return "--ca-file";
    return Signer ? "--signer" : "";
  }
};

// What the signature checks found, for the last line.
struct TSignatures {
  std::string Signer;       // setup.exe's signer's subject, when its signature is valid
  std::string CannotCheck;  // why a signature could not be checked, when one could not
  std::string OtherSigner;  // the subject of a valid signer that is not --signer's
};

// The verdict of one signature check as a line; true when it is valid and,
// with --signer, made by that certificate. Fails closed: what cannot be
// checked fails.
bool ReportSignature(const std::string& what, const TSignatureCheck& check, const TTrust& trust,
                     TSignatures& found, TReport& report) {
  // Every state except Valid returns from the switch, so the code below it may rely on a signer
  // being there.
  switch (check.State) {
    case TSignatureState::Unsigned:
      // Without a signature asked for, an unsigned program is not a fault, but the result is false
      // all the same, as nothing was proved.
      if (trust.Demand().empty()) {
        report.Skip(what + ": " + check.Detail);
      } else {
        report.Fail(what + ": not signed, yet a signature is asked for (" + trust.Demand() + ")");
      }
      return false;
    case TSignatureState::CannotCheck:
      report.Fail(what + ": cannot be checked, so it is not taken for valid: " + check.Detail);
      // setup.exe and its uninstaller share found, and the first reason is kept for the last line.
      if (found.CannotCheck.empty()) found.CannotCheck = check.Detail;
      return false;
    case TSignatureState::Invalid:
      report.Fail(what + ": " + check.Detail);
      return false;
    case TSignatureState::Valid:
      break;
  }
  // CheckProgramSignature fills Signer whenever it answers Valid, so the dereference holds.
  const TCertificate& signer = *check.Signer;
  // The certificate itself, not its subject: another certificate of the same
  // authority may carry the very same name.
  if (trust.Signer && signer.Der != trust.Signer->Der) {
    // The SHA-256 of each certificate is printed because the two subjects may be identical, and
    // the message would otherwise seem to contradict itself.
    report.Fail(what + ": valid, but signed by " + signer.Subject + " (certificate SHA-256 " +
                Fingerprint(signer) + "), not by the --signer certificate, " +
                trust.Signer->Subject + " (certificate SHA-256 " + Fingerprint(*trust.Signer) +
                ")");
    if (found.OtherSigner.empty()) found.OtherSigner = signer.Subject;
    return false;
  }
  report.Pass(what + ": valid, signed by " + signer.Subject +
              (trust.Signer ? ", the --signer certificate" : ""));
  return true;
}

// The manifest inside setup.exe against the files beside it; true when it
// names exactly the files read and each matches.
bool CheckManifest(TFolderSums& sums, std::string_view exe,
                   const std::optional<TReleaseSpaces>& spaces, bool is_signed,
                   const std::vector<std::string>& covered, bool all_read, TReport& report) {
  using release::TReleaseManifest;
  // The manifest is read from the space found in setup.exe; without spaces a default-made manifest
  // goes through the same switch.
  const TReleaseManifest manifest =
      spaces
          ? release::ReadReleaseManifest(exe.substr(spaces->Manifest.Offset, spaces->Manifest.Size))
          : TReleaseManifest{};
  switch (manifest.State) {
    case TReleaseManifest::TState::None:
      // The same absence weighs differently: in a signed setup.exe it would let the signature seem
      // to cover files it does not, so it fails; in an unsigned one there is no such promise.
      if (is_signed) {
        report.Fail(
            "manifest: none, yet setup.exe is signed: its signature covers none of the files "
            "beside it, so it could be paired with any setup.txt and archives");
      } else {
        report.Skip(
            "manifest: none (setup.exe was not made by setuparc dist): setup.txt and the "
            "archives are not covered");
      }
      return false;
    case TReleaseManifest::TState::Broken:
      // Fails whether or not setup.exe is signed, since a damaged manifest differs from one that
      // was not put there.
      report.Fail("manifest: setup.exe's manifest was written over and cannot be read");
      return false;
    case TReleaseManifest::TState::Present:
      break;
  }
  // covered lists the files the archives were seen to read, so a volume missing from the manifest
  // can be noticed as well as a wrong sum. all_read tells whether that list is complete.
  const std::vector<std::string> problems = ManifestProblems(manifest, sums, covered, all_read);
  std::vector<std::string> named;
  for (const release::TReleaseSum& sum : manifest.Sums) named.push_back(sum.Name);
  report.Check(problems.empty(),
               "manifest: " + (problems.empty() ? std::to_string(named.size()) + " files match (" +
                                                      List(named) + ")"
                                                : List(problems)));
  // With an archive that could not be scanned, covered lacks its volumes, so even a manifest
  // without problems proves nothing about the whole release.
  return problems.empty() && all_read;
}

// The uninstaller a signed setup.exe carries, checked as setup.exe is; true
// when its signature is valid.
bool CheckUninstaller(std::string_view exe, const std::optional<TReleaseSpaces>& spaces,
                      const std::string& why_no_spaces, const TTrust& trust, TSignatures& found,
                      TReport& report) {
  const char* what = "uninstaller in setup.exe";
  if (!spaces) {
    // The reason comes from FindReleaseSpaces, which the caller ran once for both the manifest and
    // this check.
    report.Fail(std::string(what) + ": " + why_no_spaces);
    return false;
  }
  const std::optional<std::string_view> uninstaller =
      release::UninstallerInSpace(exe.substr(spaces->Uninstaller.Offset, spaces->Uninstaller.Size));
  if (!uninstaller) {
    report.Fail(std::string(what) + ": its space holds no program");
    return false;
  }
  // The uninstaller is a program of its own with its own certificate table, so the bytes taken
  // from setup.exe are checked as a separate file would be.
  const TSignatureCheck check = CheckProgramSignature(*uninstaller, trust.CaFile);
  // Handled before ReportSignature, which would only print SKIP for an unsigned program when no
  // option asks for a signature. Here setup.exe is signed, so an unsigned uninstaller has to fail.
  if (check.State == TSignatureState::Unsigned) {
    report.Fail(std::string(what) + ": not signed, yet the installation writes it");
    return false;
  }
  return ReportSignature(what, check, trust, found, report);
}

int Verify(const std::string& dist, const TTrust& trust) {
  TReport report;
  // Every file is read once: what is checked of it is what is summed.
  TFolderSums sums(dist);
  CheckSetupText(sums, report);
  const TReadArchive program = CheckArchive(dist, kProgramArchiveName, true, report);
  const TReadArchive data = CheckArchive(dist, kDataArchiveName, false, report);
  // The files setup.exe's manifest must name: setup.txt and, added below, the volumes of both
  // archives. setup.exe is not among them, as it carries the manifest.
  std::vector<std::string> covered = {kSetupTextName};
  // Comparing needs both lists; when one is lacking, its failed scan has already been reported.
  if (program.Summary && data.Summary) {
    std::vector<std::string> shared;
    for (const std::string& volume : program.Summary->VolumeNames) {
      for (const std::string& other : data.Summary->VolumeNames) {
        // Compared with SameName and not with ==, so the engine's own rule decides when two names
        // mean one file.
        if (backup::SameName(volume, other)) {
          shared.push_back(Utf8Path(fs::u8path(volume).filename()));
        }
      }
    }
    report.Check(shared.empty(), "volumes: " + (shared.empty() ? std::string("none read by both")
                                                               : "read by both: " + List(shared)));
  }
  for (const TReadArchive* read : {&program, &data}) {
    if (!read->Summary) continue;
    for (const std::string& volume : read->Summary->VolumeNames) {
      covered.push_back(Utf8Path(fs::u8path(volume).filename()));
    }
  }
  if (program.Summary) {
    const std::vector<std::string> missing = MissingProgramFiles(program.Names);
    report.Check(missing.empty(), std::string(kProgramArchiveName) + ": " +
                                      (missing.empty() ? "holds " + List({kRequiredProgramFiles[0],
                                                                          kRequiredProgramFiles[1],
                                                                          kRequiredProgramFiles[2]})
                                                       : "lacks " + List(missing)));
  }
  const std::string exe_path = Utf8Path(fs::u8path(dist) / kSetupExeName);
  // Empty means setup.exe was read and is a Windows program; the rest of the function uses it as
  // that flag.
  std::string why_exe;
  std::string exe;
  try {
    exe = ReadProgramFile(exe_path);
    // Summed before it is known to be a program, so CheckSums can still compare a setup.exe that
    // turns out to be something else.
    sums.Read(kSetupExeName, exe);
    why_exe = WhyBytesAreNoWindowsProgram(exe);
  } catch (const std::exception& error) {
    why_exe = error.what();
    sums.Unreadable(kSetupExeName, why_exe);
  }
  report.Check(why_exe.empty(), std::string(kSetupExeName) + ": " +
                                    (why_exe.empty() ? "a Windows program" : why_exe));
  // SHA256SUMS lists setup.exe too, unlike the manifest, so it is put in front of the covered
  // files.
  std::vector<std::string> files = {kSetupExeName};
  files.insert(files.end(), covered.begin(), covered.end());
  CheckSums(sums, files, report);

  // Says that a certificate table is present, not that the signature is valid. It decides how
  // strictly a missing manifest is judged and whether the uninstaller is checked.
  const bool is_signed = why_exe.empty() && ReadCertificateTable(exe) == TCertificateTable::Present;
  bool authentic = false;
  TSignatures found;
  if (why_exe.empty()) {
    std::string why_no_spaces;
    const std::optional<TReleaseSpaces> spaces = FindReleaseSpaces(exe, why_no_spaces);
    const bool all_read = program.Summary && data.Summary;
    // Each result gets a variable of its own so that each check runs and prints its line; joining
    // the calls with && would drop the later ones after a first failure.
    const bool manifest = CheckManifest(sums, exe, spaces, is_signed, covered, all_read, report);
    const TSignatureCheck check = CheckProgramSignature(exe, trust.CaFile);
    const bool signature = ReportSignature("signature", check, trust, found, report);
    // Set from setup.exe alone; the uninstaller's signer gets its own line in the report.
    if (signature) found.Signer = check.Signer->Subject;
    const bool uninstaller =
        is_signed && CheckUninstaller(exe, spaces, why_no_spaces, trust, found, report);
    // Validity of the signature is not enough: the manifest ties it to the files beside setup.exe,
    // and the uninstaller needs a signature of its own.
    authentic = manifest && signature && uninstaller;
  }
  std::string release;
  // The cases go from the least known to the most specific, and the first that fits is told. A
  // signer other than the one asked for comes before a signature that could not be checked.
  if (!why_exe.empty()) {
    release = "setup.exe cannot be checked: authenticity not checked";
  } else if (!is_signed) {
    release = trust.Demand().empty()
                  ? "not signed: authenticity not checked"
                  : "not signed, yet a signature is asked for (" + trust.Demand() + ")";
  } else if (authentic) {
    release = "signed by " + found.Signer + (trust.Signer ? ", the --signer certificate" : "") +
              "; its signature covers setup.txt, every volume and the uninstaller";
  } else if (!found.OtherSigner.empty()) {
    release = "signed by " + found.OtherSigner + ", but by another certificate than --signer's";
  } else if (!found.CannotCheck.empty()) {
    release = "signed, but its signature does not vouch for this release: it cannot be checked (" +
              found.CannotCheck + ")";
  } else {
    release = "signed, but its signature does not vouch for this release (see FAIL above)";
  }
  // Verdict and authenticity are independent: an authentic release whose SHA256SUMS does not match
  // prints "verify: FAILED; signed by ...", as the sums are a check of their own.
  std::cout << (report.Failed() ? "verify: FAILED; " : "verify: OK; ") << cli::ShownName(release)
            << "\n";
  return report.Failed() ? kExitFailed : kExitOk;
}

}  // namespace

int RunVerify(const std::vector<std::string>& args) {
  TTrust trust;
  std::string signer_file;
  // The options are bound to trust.CaFile and signer_file, which Parse fills in; both stay empty
  // when the option is not given.
  const cli::TCommand command{
      kProgram,
      "verify",
      "DIST",
      kIntro,
      {cli::Text("--ca-file", "FILE", trust.CaFile,
                 "trust the certificates in FILE (a private CA); the release must be signed"),
       cli::Text("--signer", "FILE", signer_file,
                 "the publisher's certificate (PEM or DER): the release must be signed by this "
                 "very certificate, setup.exe and its uninstaller both")},
      kOutro};
  std::vector<std::string> operands;
  // A value means the run ends here with that exit status; otherwise the arguments were accepted
  // and operands holds DIST.
  if (const std::optional<int> done = cli::Parse(command, args, operands)) return *done;
  if (!backup::DirectoryExists(operands[0])) {
    PrintError("not a folder: " + operands[0]);
    return kExitFailed;
  }
  if (!signer_file.empty()) {
    try {
      // Read before any check starts, so an unusable certificate ends the run with an error and no
      // report. Going on without it would leave trust.Signer empty and drop the demand the user
      // made.
      trust.Signer = ReadCertificateFile(signer_file);
    } catch (const std::exception& error) {
      PrintError(std::string("--signer: ") + error.what());
      return kExitFailed;
    }
  }
  return Verify(operands[0], trust);
}

}  // namespace setuparc
