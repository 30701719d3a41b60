// setuparc dist: a whole distribution in one command, every trap checked
// before anything is written.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>

#include "backup/archive_scan.h"
#include "backup/backup.h"
#include "backup/exceptions.h"
#include "backup/file_system.h"
#include "backup/stream.h"
#include "backup/windows_names.h"
#include "certificate_table.h"
#include "commands.h"
#include "console.h"
#include "distribution.h"
#include "pe_image.h"
#include "release/manifest.h"
#include "release/setup_text.h"
#include "release_spaces.h"
#include "removal_on_signal.h"
#include "sha256.h"
#include "signing.h"
#include "temporary_file.h"
#include "texts/texts.h"
#include "whole_file.h"

namespace setuparc {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIntro =
    "Writes a whole distribution into OUTDIR (which must be empty or missing):\n"
    "setup.exe, setup.txt, setup.0 with the files of PROGRAM_DIR, setup.1 with the\n"
    "files of DATA_DIR, their volumes, and SHA256SUMS over all of them. setup.exe\n"
    "carries the SHA-256 of setup.txt and of every volume (its release manifest),\n"
    "and checks them before it uses a file.\n";

constexpr const char* kOutro =
    "Refused before anything is written, each naming the file: text setup.txt cannot\n"
    "hold (no Windows-1254 form, a line break, byte 26); a folder, link or device in\n"
    "PROGRAM_DIR or DATA_DIR (the installation restores files under their bare\n"
    "names); two names Windows takes for one file; a name the installation would not\n"
    "restore; Zemrid1.exe, okubeni.rtf or zemrid1.chm missing from PROGRAM_DIR; a\n"
    "setup.exe without the spaces for the manifest and the uninstaller (one of an\n"
    "older build) or already signed; a non-empty OUTDIR. The same inputs give the\n"
    "same bytes; signed, they differ only in the signatures and their timestamps.\n"
    "\n"
    "The release is written into a new folder beside OUTDIR, read back, and only\n"
    "then renamed to OUTDIR: a failed or interrupted (SIGINT, SIGTERM) dist leaves\n"
    "no OUTDIR and no folder beside it.\n";

// What the command line asks for. RunDist fills it and hands it on once Pkcs12 and PasswordFile
// are known to be both set or both empty, so later code tests Pkcs12 alone to know whether to
// sign.
struct TDistOptions {
  std::string Name = setup::texts::kPackageName;
  std::string Description = setup::texts::kPackageDescription;
  std::int32_t VolumeSize = 0;
  backup::TCompressionLevel Level = backup::clDefault;
  unsigned Threads = 0;
  std::string SetupExe;
  std::string Pkcs12;
  std::string PasswordFile;
  std::vector<std::string> TimestampUrls;
  std::string ProgramDir;
  std::string DataDir;
  std::string OutDir;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The setup.exe dist ships unless told otherwise: the one beside this
// program, else the one installed with it (ZEMRID_INSTALLED_SETUP_EXE,
// relative to this program's folder), else the one the build made (a path
// fixed when setuparc was built), so an installed setuparc never reaches
// back into a build folder that may be gone or rebuilt.
std::string DefaultSetupExe(const std::string& self) {
  if (!self.empty()) {
    const fs::path folder = fs::u8path(self).parent_path();
    for (const fs::path& candidate :
         {folder / kSetupExeName,
          (folder / fs::u8path(ZEMRID_INSTALLED_SETUP_EXE)).lexically_normal()}) {
      std::error_code error;
      // A candidate that cannot be examined counts as missing and the next one is tried; the form
      // with an error code keeps an unreadable folder from ending the program.
      if (fs::is_regular_file(candidate, error)) return Utf8Path(candidate);
    }
  }
  return ZEMRID_BUILD_SETUP_EXE;
}

// setup.exe as the build left it, with the two spaces dist fills.
struct TSetupProgram {
  std::string Bytes;
  // Offsets and sizes within Bytes; they fit a changed copy only as long as nothing in it moves.
  TReleaseSpaces Spaces;
  std::string Uninstaller;  // the program in its space, not signed
};

// setup.exe read and its spaces found, or why not among the problems.
std::optional<TSetupProgram> ReadSetupProgram(const std::string& path,
                                              std::vector<std::string>& problems) {
  // Each way out without a program adds exactly one problem, so an empty problem list later proves
  // that a program was returned.
  TSetupProgram setup;
  try {
    setup.Bytes = ReadProgramFile(path);
  } catch (const backup::Exception& error) {
    problems.push_back(error.what());
    return std::nullopt;
  }
  std::string why;
  const std::optional<TReleaseSpaces> spaces = FindReleaseSpaces(setup.Bytes, why);
  if (!spaces) {
    problems.push_back(Quoted(path) + ": " + why);
    return std::nullopt;
  }
  setup.Spaces = *spaces;
  // Filling a space would break a signature made before: only dist signs.
  if (ReadCertificateTable(setup.Bytes) != TCertificateTable::Absent) {
    problems.push_back(Quoted(path) +
                       ": it is signed already, and filling its spaces would break that "
                       "signature; give the unsigned setup.exe of the build");
    return std::nullopt;
  }
  const std::optional<std::string_view> uninstaller = release::UninstallerInSpace(
      std::string_view(setup.Bytes).substr(spaces->Uninstaller.Offset, spaces->Uninstaller.Size));
  if (!uninstaller) {
    problems.push_back(Quoted(path) + ": its uninstaller's space (resource " +
                       release::kUninstallerResource + ") holds no program");
    return std::nullopt;
  }
  // The view points into setup.Bytes, so the program is copied to stay valid when setup goes to
  // the caller.
  setup.Uninstaller = std::string(*uninstaller);
  return setup;
}

// The files of a source folder, by name; anything that is not a plain file
// is a problem, as the installation restores only files, under their bare names.
std::vector<std::string> SourceFiles(const std::string& dir, std::vector<std::string>& problems) {
  // Returns the names it could list even after recording problems, so that CheckNames can still
  // report on them in the same run. A path that is not a folder gives an empty list.
  std::vector<std::string> names;
  const backup::TPathInfo info = backup::QueryPath(dir, true);
  if (info.Kind != backup::TPathKind::Folder) {
    problems.push_back(Quoted(dir) + ": not a folder");
    return names;
  }
  std::error_code error;
  fs::directory_iterator entries(fs::u8path(dir), error);
  // increment(error) reports a failure through error instead of throwing; the loop then stops, and
  // the check after it turns a half-read folder into a problem rather than a shorter distribution.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const std::string path = Utf8Path(entries->path());
    const std::string name = Utf8Path(entries->path().filename());
    // Windows opens a device by such a name: it is refused by its name alone.
    if (backup::IsDeviceName(name)) {
      names.push_back(name);
      continue;
    }
    switch (backup::QueryPath(path, false).Kind) {
      case backup::TPathKind::File:
        names.push_back(name);
        break;
      case backup::TPathKind::Folder:
        problems.push_back(Quoted(path) +
                           ": a folder; the installation restores files only, under their "
                           "bare names, so a folder's files would be flattened");
        break;
      case backup::TPathKind::Link:
        problems.push_back(Quoted(path) + ": a link; a distribution holds plain files only");
        break;
      case backup::TPathKind::Other:
      case backup::TPathKind::Missing:
        problems.push_back(Quoted(path) + ": not a plain file");
        break;
    }
  }
  if (error) problems.push_back(Quoted(dir) + ": cannot be read: " + error.message());
  // A folder lists its entries in no fixed order; sorting makes the order in which files are
  // packed independent of it.
  std::sort(names.begin(), names.end());
  return names;
}

// Takes a whole list at once, because a collision or a missing file shows only with all the names
// at hand. With program set, the files that the shortcuts open must be present too; a data folder
// may lack them.
void CheckNames(const std::string& dir, const std::vector<std::string>& names, bool program,
                std::vector<std::string>& problems) {
  for (const std::string& name : names) {
    const std::string why = WhyNameRefused(name, program);
    if (!why.empty())
      problems.push_back(Quoted(Utf8Path(fs::u8path(dir) / fs::u8path(name))) + ": " + why);
  }
  // Windows ignores case in file names, so README.TXT and Readme.txt can be two files in a Linux
  // folder but only one after installation.
  for (const auto& [first, second] : CollidingNames(names)) {
    problems.push_back(Quoted(Utf8Path(fs::u8path(dir) / fs::u8path(second))) +
                       ": Windows takes it for the same file as " + Quoted(first));
  }
  if (program) {
    for (const std::string& missing : MissingProgramFiles(names)) {
      problems.push_back(Quoted(dir) + ": " + missing +
                         " is missing; the installation's shortcuts open it");
    }
  }
}

// Everything that would make the distribution wrong, each naming its file.
std::vector<std::string> Problems(const TDistOptions& options,
                                  std::vector<std::string>& program_files,
                                  std::vector<std::string>& data_files,
                                  std::optional<TSetupProgram>& setup) {
  // Gathers the problems of all inputs instead of stopping at the first, so one run shows what
  // needs mending. program_files, data_files and setup are results as well: when the returned list
  // is empty, both lists are complete and setup holds a value.
  std::vector<std::string> problems;
  for (const auto& [what, text] :
       {std::pair<const char*, const std::string&>{"the name", options.Name},
        {"the description", options.Description}}) {
    const std::string why = WhyTextRefused(text);
    if (!why.empty()) problems.push_back(std::string(kSetupTextName) + ": " + what + " " + why);
  }
  program_files = SourceFiles(options.ProgramDir, problems);
  data_files = SourceFiles(options.DataDir, problems);
  CheckNames(options.ProgramDir, program_files, true, problems);
  CheckNames(options.DataDir, data_files, false, problems);
  const std::string why_exe = WhyNotWindowsProgram(options.SetupExe);
  // ReadSetupProgram runs only on a file that passed as a Windows program, so a wrong path gives
  // one complaint and not two.
  if (!why_exe.empty()) {
    problems.push_back(Quoted(options.SetupExe) + ": " + why_exe);
  } else {
    setup = ReadSetupProgram(options.SetupExe, problems);
  }
  std::error_code error;
  const fs::path out = fs::u8path(options.OutDir);
  // symlink_status looks at the link itself, so a link that leads nowhere still counts as
  // existing; is_directory follows it, finds nothing, and the link is refused as not a folder. A
  // missing OUTDIR skips these checks.
  if (fs::exists(fs::symlink_status(out, error))) {
    if (!fs::is_directory(out, error)) {
      problems.push_back(Quoted(options.OutDir) + ": not a folder");
    } else if (!fs::is_empty(out, error)) {
      problems.push_back(Quoted(options.OutDir) +
                         ": not empty; a distribution starts in an "
                         "empty folder");
    }
  }
  if (!options.Pkcs12.empty() && !backup::FileExists(options.Pkcs12)) {
    problems.push_back(Quoted(options.Pkcs12) + ": no such file");
  }
  if (!options.PasswordFile.empty() && options.PasswordFile != "-" &&
      !backup::FileExists(options.PasswordFile)) {
    problems.push_back(Quoted(options.PasswordFile) + ": no such file");
  }
  return problems;
}

// The release is written into a fresh folder beside OUTDIR and gets OUTDIR's
// name only when whole, so no one ever finds half a release there: a failed
// run removes the folder, and so does SIGINT or SIGTERM.
class TReleaseFolder {
 public:
  // target_ is made absolute so that it names the same place throughout. The working folder is
  // created next to it because a rename within one parent folder normally stays on one file
  // system, where it needs no copying.
  explicit TReleaseFolder(const std::string& out_dir) {
    fs::path target = fs::absolute(fs::u8path(out_dir)).lexically_normal();
    // A trailing separator leaves an empty last part: /rel/out/ has no filename, and its
    // parent_path is /rel/out. Without this step the working folder would be made inside OUTDIR
    // instead of beside it.
    if (!target.has_filename()) target = target.parent_path();
    target_ = target;
    std::error_code error;
    fs::create_directories(target_.parent_path(), error);
    if (error) {
      throw backup::EFCreateError("Cannot create folder " +
                                  Quoted(Utf8Path(target_.parent_path())) + ". " + error.message());
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
      const fs::path candidate =
          target_.parent_path() /
          fs::u8path("." + Utf8Path(target_.filename()) + ".partial-" + std::to_string(random()));
      // create_directory returns false for a name already taken, so a folder that was there before
      // is not adopted, written into or later removed; another random number is tried instead. For
      // an OUTDIR called dist the name looks like .dist.partial-12345.
      if (fs::create_directory(candidate, error)) dir_ = candidate;
    }
    if (dir_.empty()) {
      throw backup::EFCreateError("Cannot create a folder beside " + Quoted(out_dir) + ". " +
                                  error.message());
    }
    removed_on_signal_.emplace(Utf8Path(dir_), TRemoval::FlatFolder);
  }
  // The body runs before removed_on_signal_ is destroyed, so the registration still stands during
  // the clean-up. Given an error code, remove_all does not throw for a file it cannot remove; an
  // exception leaving a destructor would end the program.
  ~TReleaseFolder() {
    if (published_) return;
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  TReleaseFolder(const TReleaseFolder&) = delete;
  TReleaseFolder& operator=(const TReleaseFolder&) = delete;

  std::string Dir() const { return Utf8Path(dir_); }
  std::string Path(const std::string& name) const { return Utf8Path(dir_ / fs::u8path(name)); }

  // Gives the folder OUTDIR's name. An empty OUTDIR is replaced; one that
  // got files meanwhile is left alone and the release removed.
  void Publish() {
    std::error_code error;
#ifdef _WIN32
    // MoveFileExW replaces no folder, empty or not.
    if (fs::is_directory(target_, error) && fs::is_empty(target_, error)) {
      // If the folder got a file since the test, remove fails and leaves it, and the rename below
      // then reports the error.
      fs::remove(target_, error);
    }
#endif
    // On POSIX systems rename itself replaces an empty folder and fails on one with files in it,
    // so no test is needed there. The call sets error afresh, so what the steps above left in it
    // does not count.
    fs::rename(dir_, target_, error);
    if (error) {
      throw backup::EFCreateError("Cannot rename " + Quoted(Utf8Path(dir_)) + " to " +
                                  Quoted(Utf8Path(target_)) + ". " + error.message());
    }
    // From here the destructor leaves the release alone; the signal registration goes too, since
    // dir_ no longer names the folder.
    published_ = true;
    removed_on_signal_.reset();
  }

 private:
  fs::path target_;
  fs::path dir_;
  std::optional<TRemovedOnSignal> removed_on_signal_;
  bool published_ = false;
};

// Figures for the printed summary, except Volumes, which also decides what the manifest and
// SHA256SUMS cover. Bytes is the total size of the source files, Packed that of the volumes on
// disk.
struct TArchiveMade {
  std::size_t Files = 0;
  std::int64_t Bytes = 0;
  std::int64_t Packed = 0;
  std::vector<std::string> Volumes;  // file names in OUTDIR
};

TArchiveMade PackArchive(const TDistOptions& options, const std::string& dir,
                         const std::vector<std::string>& names, const std::string& archive,
                         const std::string& title, int first_volume, int last_volume) {
  std::vector<backup::TBackupItem> items;
  TArchiveMade made;
  for (const std::string& name : names) {
    const std::string source = Utf8Path(fs::u8path(dir) / fs::u8path(name));
    items.push_back({source, "C:\\" + name});
    made.Bytes += static_cast<std::int64_t>(fs::file_size(fs::u8path(source)));
  }
  made.Files = names.size();
  TConsoleUi ui;
  backup::TBackupFile writer(ui);
  writer.SetBackupTitle(title);
  writer.SetCompressionLevel(options.Level);
  writer.SetMaxSize(options.VolumeSize);
  // Both archives write their volumes into one folder under the same base name, so the two number
  // ranges must not overlap: setup.0 goes on from setup.002 to setup.100, setup.1 from setup.101
  // to setup.999.
  writer.SetVolumeNumbers(first_volume, last_volume);
  writer.SetThreads(options.Threads);
  TProgressBar bar;
  // The callback holds bar by reference, so bar has to stay alive until Backup returns.
  writer.OnProgress = [&bar](backup::TBackupFile&, const std::string& name,
                             backup::TPercentage percent, bool&) { bar.Show(percent, name); };
  writer.Backup(items, archive);
  bar.Done();
  // Read back as the installation reads it: every volume, every block.
  const backup::TArchiveSummary summary =
      backup::ScanArchive(archive, {}, options.Threads, backup::OpenPlainVolumeFile);
  // The names come from the scan and not from a guess at how many volumes VolumeSize led to, so
  // the manifest lists files that were really read. Only the file name is kept, as the folder gets
  // another name in Publish.
  for (const std::string& volume : summary.VolumeNames) {
    made.Volumes.push_back(Utf8Path(fs::u8path(volume).filename()));
    made.Packed += static_cast<std::int64_t>(fs::file_size(fs::u8path(volume)));
  }
  return made;
}

// "<sha256>  <name>" for every file, sorted by name, as sha256sum writes it.
std::string SumsText(TFolderSums& sums, std::vector<std::string> names) {
  // names is a copy, so the caller's order stays as it is. Sorting makes the text independent of
  // the order the files were written in, which lets ReadBack compare it byte for byte with one
  // built anew.
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += sums.Of(name) + "  " + name + "\n";
  return text;
}

std::string Percent(std::int64_t part, std::int64_t whole) {
  // Empty sources give - instead of a division by zero. Otherwise 250 of 1000 bytes prints 25%,
  // and more than 100% is possible when packing adds more than it saves.
  if (whole <= 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.0f%%", 100.0 * static_cast<double>(part) / whole);
  return text;
}

void PrintArchive(const char* archive, const TArchiveMade& made) {
  std::string volumes;
  for (const std::string& volume : made.Volumes) volumes += (volumes.empty() ? "" : ", ") + volume;
  std::printf("%s: %zu files, %lld bytes, packed into %lld bytes (%s) in %zu volume(s): %s\n",
              archive, made.Files, static_cast<long long>(made.Bytes),
              static_cast<long long>(made.Packed), Percent(made.Packed, made.Bytes).c_str(),
              made.Volumes.size(), volumes.c_str());
}

int WriteDistribution(const TDistOptions& options, const std::vector<std::string>& program_files,
                      const std::vector<std::string>& data_files, const TSetupProgram& setup,
                      std::chrono::steady_clock::time_point started);

int MakeDistribution(const TDistOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> program_files;
  std::vector<std::string> data_files;
  std::optional<TSetupProgram> setup;
  const std::vector<std::string> problems = Problems(options, program_files, data_files, setup);
  if (!problems.empty()) {
    for (const std::string& problem : problems) PrintError(problem);
    PrintError("nothing was written");
    return kExitFailed;
  }

  try {
    // setup holds a value here, because without a program Problems would have returned at least
    // one problem. WriteDistribution's locals are destroyed before the handler below runs, so the
    // release folder's clean-up is over when the message is printed.
    return WriteDistribution(options, program_files, data_files, *setup, started);
  } catch (const std::exception& error) {
    PrintError(error.what());
    PrintError("nothing was written");
    return kExitFailed;
  }
}

// Thrown by ReadBack for a release that differs on disk from what was to be written. It comes
// before Publish, so such a release does not get OUTDIR's name.
class EReadBackError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

std::string List(const std::vector<std::string>& items, const char* separator) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : separator) + item;
  return text;
}

// The files setup.exe's manifest names, in the order written: setup.txt, then
// every volume of setup.0 and of setup.1.
std::vector<std::string> CoveredFiles(const TArchiveMade& program, const TArchiveMade& data) {
  // setup.exe is left out because it carries the manifest and cannot hold its own sum, and
  // SHA256SUMS because it is written last, over setup.exe too.
  std::vector<std::string> names = {kSetupTextName};
  names.insert(names.end(), program.Volumes.begin(), program.Volumes.end());
  names.insert(names.end(), data.Volumes.begin(), data.Volumes.end());
  return names;
}

// The uninstaller signed: written into the release folder (so an interrupted
// dist leaves it nowhere), signed there and read back.
std::string SignedUninstaller(const TSigner& signer, const TReleaseFolder& out,
                              const std::string& uninstaller) {
  TTemporaryFile file(out.Path(release::kUninstallerFileName));
  WriteWholeFile(file.Path(), uninstaller);
  signer.Sign(file.Path());
  // Read into memory while file is still in scope; the uninstaller ships inside setup.exe, not as
  // a file of the release.
  std::string signed_bytes = ReadProgramFile(file.Path());
  // A signing run that ends without an error but leaves the program unsigned is caught here,
  // before the bytes are built into setup.exe.
  if (ReadCertificateTable(signed_bytes) != TCertificateTable::Present) {
    throw ESigningError("The uninstaller carries no signature after signing");
  }
  return signed_bytes;
}

void Fill(std::string& bytes, const TFileSpan& span, const std::string& content) {
  // content must be exactly span.Size bytes long. A shorter or longer one would shift everything
  // behind it, and the offsets in TReleaseSpaces, found before any filling, would no longer fit.
  bytes.replace(span.Offset, span.Size, content);
}

// setup.exe with the manifest of the written files and, when signing, the
// signed uninstaller, its checksum made anew.
std::string FilledSetupProgram(const TSetupProgram& setup, const TReleaseFolder& out,
                               TFolderSums& sums, const std::vector<std::string>& covered,
                               const TSigner* signer) {
  // The order is fixed: the spaces are filled, then the checksum is made over the result, and the
  // caller signs last, because a change after signing would break the signature. The files in
  // covered must already be complete on disk, as their sums go into the manifest.
  std::string bytes = setup.Bytes;
  if (signer != nullptr) {
    const std::string uninstaller = SignedUninstaller(*signer, out, setup.Uninstaller);
    // Signing makes a program longer, so one that fits unsigned may not fit signed; dist then
    // fails rather than cut it short.
    const std::optional<std::string> space =
        release::FilledUninstallerSpace(uninstaller, setup.Spaces.Uninstaller.Size);
    if (!space) {
      throw ESigningError("The signed uninstaller (" + std::to_string(uninstaller.size()) +
                          " bytes) does not fit its space in setup.exe (" +
                          std::to_string(setup.Spaces.Uninstaller.Size) + " bytes)");
    }
    Fill(bytes, setup.Spaces.Uninstaller, *space);
  }
  std::vector<release::TReleaseSum> named;
  for (const std::string& name : covered) named.push_back({name, sums.Of(name)});
  // The manifest grows with the number of volumes, so a small --volume-size can make it too long
  // for its space.
  const std::optional<std::string> manifest =
      release::FilledReleaseManifest(named, setup.Spaces.Manifest.Size);
  if (!manifest) {
    throw backup::EFCreateError("The release manifest of " + std::to_string(named.size()) +
                                " files does not fit its space in setup.exe (" +
                                std::to_string(setup.Spaces.Manifest.Size) + " bytes)");
  }
  Fill(bytes, setup.Spaces.Manifest, *manifest);
  if (!UpdatePeChecksum(bytes)) {
    throw backup::EFCreateError("setup.exe has no checksum field to make anew");
  }
  return bytes;
}

// The release read again from the disk before it gets OUTDIR's name, as
// verify reads it: both archives over every volume and block, setup.txt,
// setup.exe a program whose manifest matches the files, signed with its
// uninstaller when it was to be, every sum.
void ReadBack(const TReleaseFolder& out, const TDistOptions& options,
              const std::vector<std::string>& covered, const std::vector<std::string>& files,
              bool to_be_signed) {
  // Works from the disk and the options: sums, manifest and texts are read or made anew, and the
  // TFolderSums filled while writing is not used. covered is the list the manifest must name;
  // files is that list with setup.exe added, as SHA256SUMS has it.
  for (const char* archive : {kProgramArchiveName, kDataArchiveName}) {
    backup::ScanArchive(out.Path(archive), {}, options.Threads, backup::OpenPlainVolumeFile);
  }
  // Every file read once more from the disk, each once.
  TFolderSums read_back(out.Dir());
  const std::string text = ReadWholeFile(out.Path(kSetupTextName), release::kMaxSetupTextSize);
  if (text != SetupTextBytes(options.Name, options.Description)) {
    throw EReadBackError(std::string(kSetupTextName) + " reads back otherwise than it was written");
  }
  // Hands over the bytes just compared, so the sum is taken of those same bytes and the file is
  // not read twice.
  read_back.Read(kSetupTextName, text);
  const std::string exe = ReadProgramFile(out.Path(kSetupExeName));
  const std::string why_exe = WhyBytesAreNoWindowsProgram(exe);
  if (!why_exe.empty()) throw EReadBackError(std::string(kSetupExeName) + ": " + why_exe);
  read_back.Read(kSetupExeName, exe);
  std::string why;
  const std::optional<TReleaseSpaces> spaces = FindReleaseSpaces(exe, why);
  if (!spaces) throw EReadBackError(std::string(kSetupExeName) + ": " + why);
  const std::string_view bytes(exe);
  const release::TReleaseManifest manifest =
      release::ReadReleaseManifest(bytes.substr(spaces->Manifest.Offset, spaces->Manifest.Size));
  const std::vector<std::string> problems = ManifestProblems(manifest, read_back, covered, true);
  // Both tests are needed: the state tells whether setup.exe carries a manifest at all, the
  // problems whether that manifest agrees with the files.
  if (manifest.State != release::TReleaseManifest::TState::Present || !problems.empty()) {
    throw EReadBackError(std::string(kSetupExeName) +
                         "'s manifest does not match the files read back: " + List(problems, "; "));
  }
  // Both signatures are looked for in the finished file, as the uninstaller's was last seen before
  // it was put into its space.
  if (to_be_signed) {
    if (ReadCertificateTable(exe) != TCertificateTable::Present) {
      throw EReadBackError(std::string(kSetupExeName) + " carries no signature after signing");
    }
    const std::optional<std::string_view> uninstaller = release::UninstallerInSpace(
        bytes.substr(spaces->Uninstaller.Offset, spaces->Uninstaller.Size));
    if (!uninstaller ||
        ReadCertificateTable(std::string(*uninstaller)) != TCertificateTable::Present) {
      throw EReadBackError("The uninstaller in " + std::string(kSetupExeName) +
                           " carries no signature after signing");
    }
  }
  // Compares the whole text, so a changed file, a wrong sum or a missing line shows up as a
  // difference. SHA256SUMS does not list itself.
  if (ReadWholeFile(out.Path(kSumsFile), kMaxSumsSize) != SumsText(read_back, files)) {
    throw EReadBackError(std::string(kSumsFile) + " does not match the files read back");
  }
}

// Everything written goes again when a step fails.
int WriteDistribution(const TDistOptions& options, const std::vector<std::string>& program_files,
                      const std::vector<std::string>& data_files, const TSetupProgram& setup,
                      std::chrono::steady_clock::time_point started) {
  // A typed password is read once, before the long work, for both signatures.
  std::optional<TSigner> signer;
  if (!options.Pkcs12.empty()) {
    signer.emplace(TSigningKey{options.Pkcs12, options.PasswordFile, release::kProductName,
                               release::WebSiteUrl(), options.TimestampUrls});
  }
  // From this line on an exception removes what was written, through the destructor, until Publish
  // has succeeded.
  TReleaseFolder out(options.OutDir);
  const TArchiveMade program =
      PackArchive(options, options.ProgramDir, program_files, out.Path(kProgramArchiveName),
                  release::kProgramArchiveTitle, kProgramFirstVolume, kProgramLastVolume);
  const TArchiveMade data =
      PackArchive(options, options.DataDir, data_files, out.Path(kDataArchiveName),
                  release::kDataArchiveTitle, kDataFirstVolume, kDataLastVolume);
  WriteWholeFile(out.Path(kSetupTextName), SetupTextBytes(options.Name, options.Description));
  const std::vector<std::string> covered = CoveredFiles(program, data);
  // Each file written is summed once, setup.exe when it is signed.
  TFolderSums written(out.Dir());
  // The content is worked out before WriteWholeFile starts, and by then setup.txt and both
  // archives are complete. Their sums stay in written for SHA256SUMS below.
  WriteWholeFile(out.Path(kSetupExeName),
                 FilledSetupProgram(setup, out, written, covered, signer ? &*signer : nullptr));
  std::string signature = "not signed";
  if (signer) {
    // Signing changes setup.exe on disk, so its sum must not be taken before this line; SumsText
    // below is the first to ask for it.
    signer->Sign(out.Path(kSetupExeName));
    signature = "signed with " + options.Pkcs12 +
                (options.TimestampUrls.empty()
                     ? ""
                     : ", timestamped through " + List(options.TimestampUrls, " or "));
  }
  std::vector<std::string> files = {kSetupExeName};
  files.insert(files.end(), covered.begin(), covered.end());
  WriteWholeFile(out.Path(kSumsFile), SumsText(written, files));
  ReadBack(out, options, covered, files, signer.has_value());
  out.Publish();

  PrintArchive(kProgramArchiveName, program);
  PrintArchive(kDataArchiveName, data);
  std::printf("%s: \"%s\" / \"%s\"\n", kSetupTextName, options.Name.c_str(),
              options.Description.c_str());
  std::printf("%s: from %s, with the manifest of %zu files, %s%s\n", kSetupExeName,
              options.SetupExe.c_str(), covered.size(), signature.c_str(),
              signer ? " (and its uninstaller)" : "");
  std::printf("%s: %zu files\n", kSumsFile, files.size());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::printf("%s written in %.1f s\n", options.OutDir.c_str(), took.count());
  return kExitOk;
}

}  // namespace

int RunDist(const std::vector<std::string>& args, const std::string& self) {
  TDistOptions options;
  // Set before parsing, so that --setup-exe replaces it when given.
  options.SetupExe = DefaultSetupExe(self);
  const cli::TCommand command{
      kProgram,
      "dist",
      "PROGRAM_DIR DATA_DIR OUTDIR",
      kIntro,
      {cli::Text("--name", "TEXT", options.Name, "the package name, setup.txt's first line"),
       cli::Text("--description", "TEXT", options.Description,
                 "the package description, its second line"),
       VolumeSizeOption(options.VolumeSize,
                        "largest size of one volume (0, the default: one volume); setup.0 goes "
                        "on in setup.002 to setup.100, setup.1 in setup.101 to setup.999"),
       LevelOption(options.Level, "none, fastest, default (the default) or max"),
       ThreadsOption(options.Threads, "threads that compress (0, the default: one per core)"),
       cli::Text("--setup-exe", "PATH", options.SetupExe,
                 "the setup.exe to ship (default: the one beside this program, else the one "
                 "installed with it, else the one of this build)"),
       cli::Text("--sign-pkcs12", "FILE", options.Pkcs12,
                 "sign with osslsigncode (Authenticode, SHA-256): first the uninstaller inside "
                 "setup.exe, which the installation writes, then setup.exe with the manifest, "
                 "so the signature covers setup.txt and every volume too; needs "
                 "--sign-password-file"),
       cli::Text("--sign-password-file", "FILE", options.PasswordFile,
                 "the certificate's password, read from FILE ('-': one line from standard "
                 "input, read once for both signatures and handed to osslsigncode through a "
                 "pipe); never on the command line"),
       cli::Texts("--timestamp-url", "URL", options.TimestampUrls,
                  "an RFC 3161 time-stamping service for the signature; given more than once, "
                  "tried in order until one answers; signing fails when none does")},
      kOutro};
  std::vector<std::string> operands;
  if (const std::optional<int> done = cli::Parse(command, args, operands)) return *done;
  // True when just one of the two is given: a key without its password, or a password without a
  // key.
  if (options.Pkcs12.empty() != options.PasswordFile.empty()) {
    return cli::UsageError(command, "--sign-pkcs12 and --sign-password-file go together");
  }
  if (!options.TimestampUrls.empty() && options.Pkcs12.empty()) {
    return cli::UsageError(command, "--timestamp-url needs --sign-pkcs12");
  }
  if (options.SetupExe.empty()) {
    return cli::UsageError(command,
                           "this setuparc knows no setup.exe of its build: give --setup-exe PATH");
  }
  // The indexes follow the order in the usage line and rely on Parse having let through exactly
  // those three operands.
  options.ProgramDir = operands[0];
  options.DataDir = operands[1];
  options.OutDir = operands[2];
  return MakeDistribution(options);
}

}  // namespace setuparc
