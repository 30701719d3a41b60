// What a release's setup.exe carries for the files beside it: the SHA-256 of
// setup.txt and of every archive volume, and the uninstaller program. Both
// live in spaces the build reserves in setup.exe's resources, which setuparc
// dist fills in place before the Authenticode signature is made, so the
// signature covers them. A setup.exe whose manifest space was never filled
// (a distribution assembled by hand) has no manifest and checks nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace release {

// RCDATA resource names; resources/setup.rc and the build use the same.
inline constexpr char kReleaseManifestResource[] = "ZEMRIDSUMS";
inline constexpr char kUninstallerResource[] = "KALDIR";

// The manifest space: room for setup.txt and every volume the two archives
// may have (setup.0 up to setup.100, setup.1 up to setup.999), one line each.
inline constexpr std::size_t kReleaseManifestSize = 80 * 1024;
// What the build writes there: no manifest.
inline constexpr char kNoManifestLine[] = "Zemrid-1 release manifest: none\n";

// The uninstaller's space: a header of this size naming the program's length,
// the program, then room for the signature dist adds to it.
inline constexpr std::size_t kUninstallerHeaderSize = 16;
inline constexpr std::size_t kUninstallerSignatureRoom = 32 * 1024;

struct TReleaseSum {
  std::string Name;    // a bare file name beside setup.exe: "setup.txt", "setup.0", "setup.101"
  std::string Sha256;  // lower-case hex
};

struct TReleaseManifest {
  enum class TState {
    None,  // nothing to check: the space was never filled, or there is none
    Present,
    Broken,  // filled but not readable: nothing can match it
  };
  TState State = TState::None;
  std::vector<TReleaseSum> Sums;

  // The sum recorded for a file, its name compared as Windows compares
  // names; null when the manifest names no such file.
  const TReleaseSum* Find(const std::string& name) const;
};

// Reads the manifest space as the build or dist left it.
TReleaseManifest ReadReleaseManifest(std::string_view space);

// The manifest space filled with these sums, exactly `size` bytes; nullopt
// when they do not fit or a name or sum is not one the reader takes.
std::optional<std::string> FilledReleaseManifest(const std::vector<TReleaseSum>& sums,
                                                 std::size_t size);

// The uninstaller program held in its space; nullopt when the header is not
// one the build or dist writes or names more bytes than the space holds.
std::optional<std::string_view> UninstallerInSpace(std::string_view space);

// The uninstaller's space holding this program, exactly `size` bytes;
// nullopt when it does not fit.
std::optional<std::string> FilledUninstallerSpace(std::string_view program, std::size_t size);

}  // namespace release
