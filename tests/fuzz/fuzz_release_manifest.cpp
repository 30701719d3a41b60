// libFuzzer target: the reader of the manifest setup.exe carries. The input
// is the space as setup.exe would find it. A finding is: sums of a manifest
// that is not Present, a sum or name the writer would refuse, two names
// Windows takes for one file, a Present manifest whose text is not what the
// writer makes of its sums, or a space larger than any build reserves read
// as anything but Broken.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/windows_names.h"
#include "release/manifest.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "release manifest reader: %s\n", what);
    std::abort();
  }
}

// Pairwise distinct as Windows compares names, found by sorting (the reader
// keeps a set).
bool NamesDistinct(const std::vector<release::TReleaseSum>& sums) {
  std::vector<std::string> folded;
  for (const release::TReleaseSum& sum : sums) folded.push_back(backup::FoldedName(sum.Name));
  std::sort(folded.begin(), folded.end());
  return std::adjacent_find(folded.begin(), folded.end()) == folded.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view space(reinterpret_cast<const char*>(data), size);
  const release::TReleaseManifest manifest = release::ReadReleaseManifest(space);
  using TState = release::TReleaseManifest::TState;
  if (manifest.State != TState::Present) {
    Check(manifest.Sums.empty(), "sums read from a manifest that is not Present");
    return 0;
  }
  Check(size <= release::kReleaseManifestSize, "a space larger than the build reserves was read");
  Check(NamesDistinct(manifest.Sums), "two names Windows takes for one file");
  for (const release::TReleaseSum& sum : manifest.Sums) {
    Check(backup::IsPlainName(sum.Name), "a name that is not a plain Windows name");
    Check(manifest.Find(sum.Name) == &sum, "a sum that Find does not give back");
  }
  // The text is canonical: what the writer makes of the sums is the space up
  // to its end line, whatever follows it.
  const std::optional<std::string> written = release::FilledReleaseManifest(manifest.Sums, size);
  Check(written.has_value(), "the writer refuses sums the reader took");
  const std::size_t text = written->find("\nend\n") + 5;
  Check(space.substr(0, text) == std::string_view(*written).substr(0, text),
        "the space is not what the writer makes of its sums");
  return 0;
}
