// The rules for the files a restore writes, and the path queries, written once
// over the system shims of file_shims.h.
#include <optional>
#include <utility>
#include <vector>

#include "backup/exceptions.h"
#include "backup/file_shims.h"
#include "backup/file_system.h"
#include "backup/path_rules.h"
#include "backup/stream.h"

namespace backup {
namespace {

using shim::TAttributes;
using shim::TFailure;
using shim::TKind;
using shim::TNode;
using shim::TOpenResult;

// A name that keeps coming back after it was removed is someone racing the
// restore; give up rather than loop.
constexpr int kCreateTries = 16;

// A replaced file's permissions, without setuid, setgid and sticky, and
// without write for group and others: a file planted world-writable must not
// stay writable by whoever planted it.
constexpr std::uint32_t kKeptPermissions = 0755;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Why what was found at name is refused, in the user's terms; empty when it
// is what was wanted, or nothing.
std::string WhyRefused(const TAttributes& found, const std::string& name, bool want_folder) {
  switch (found.kind) {
    case TKind::Link:
      return Quoted(name) + " " + shim::kLinkNeverFollowed;
    case TKind::Other:
      return Quoted(name) + " is not a plain file";
    case TKind::Folder:
      return want_folder ? std::string() : Quoted(name) + " is a folder, not a plain file";
    case TKind::File:
      return want_folder ? Quoted(name) + " is not a folder" : std::string();
    case TKind::Missing:
      return std::string();
  }
  return std::string();
}

// Where a target lies: the folder opened by its path, the folders below it
// and the file's own name.
struct TTargetPlace {
  std::string root;
  std::vector<std::string> folders;
  std::string name;
};

// The folder path as the system opens it: a final delimiter goes, except
// where it is the root itself ("/", "C:\").
std::string FolderToOpen(const std::string& folder) {
  if (folder.empty()) return ".";
  const std::string trimmed = ExcludeTrailingDelimiter(folder);
  if (trimmed.empty() || shim::IsRootPath(trimmed)) return folder;
  return trimmed;
}

TTargetPlace PlaceOf(const std::string& base, const std::string& below, TFileMode mode) {
  TTargetPlace place;
  if (base.empty()) {
    // No boundary: the file's folder is taken as it stands.
    const std::string folder = ExtractFilePath(below);
    place.root = FolderToOpen(folder);
    place.name = below.substr(folder.size());
  } else {
    place.root = FolderToOpen(base);
    place.folders = SplitPath(below);
    if (!place.folders.empty()) {
      place.name = place.folders.back();
      place.folders.pop_back();
    }
  }
  if (place.name.empty()) ThrowOpenError(base + below, mode, "The path names no file");
  return place;
}

// The root of an absolute path and the names below it: "C:\a\b" gives
// "C:\" and {a, b}, "\\server\share\a" gives "\\server\share\" and {a},
// "\a" the current drive's root (Windows); "/a/b" gives "/" and {a, b}.
// False for a relative path.
bool SplitAtRoot(const std::string& path, std::string& root, std::vector<std::string>& names) {
#ifdef _WIN32
  const auto delimiter = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && path[1] == ':' && delimiter(path[2])) {
    root = path.substr(0, 3);
    names = SplitPath(path.substr(3));
  } else if (path.size() >= 2 && delimiter(path[0]) && delimiter(path[1])) {
    names = SplitPath(path.substr(2));
    if (names.size() < 2) return false;
    root = "\\\\" + names[0] + "\\" + names[1] + "\\";
    names.erase(names.begin(), names.begin() + 2);
  } else if (!path.empty() && delimiter(path[0])) {
    root = path.substr(0, 1);
    names = SplitPath(path.substr(1));
  } else {
    return false;
  }
#else
  if (path.empty() || path[0] != '/') return false;
  root = "/";
  names = SplitPath(path.substr(1));
#endif
  return true;
}

[[noreturn]] void ThrowFolderError(const std::string& path, const std::string& why) {
  throw EFOpenError("Cannot open folder " + Quoted(path) + ". " + why);
}

// Why a folder below dir could not be opened, in the user's terms.
std::string WhyFolderNotOpened(const TNode& dir, const std::string& name,
                               const TOpenResult& opened) {
  const std::string why = WhyRefused(shim::AttributesBelow(dir, name), name, true);
  return why.empty() ? opened.why : why;
}

}  // namespace

struct THeldFolder::TState {
  std::string path;
  TNode folder;
  // Where it is named: only for a folder opened name by name, which can
  // remove itself.
  TNode parent;
  std::string name;
};

THeldFolder::THeldFolder(std::unique_ptr<TState> state) : state_(std::move(state)) {}
THeldFolder::THeldFolder(THeldFolder&&) noexcept = default;
THeldFolder& THeldFolder::operator=(THeldFolder&&) noexcept = default;
THeldFolder::~THeldFolder() = default;

THeldFolder THeldFolder::OpenFollowed(const std::string& path) {
  TOpenResult opened = shim::OpenFolderPath(FolderToOpen(path));
  if (!opened.node.IsOpen()) ThrowFolderError(path, opened.why);
  auto state = std::make_unique<TState>();
  state->path = path;
  state->folder = std::move(opened.node);
  return THeldFolder(std::move(state));
}

std::optional<THeldFolder> THeldFolder::OpenUnfollowed(const std::string& path) {
  std::string root;
  std::vector<std::string> names;
  if (!SplitAtRoot(path, root, names)) ThrowFolderError(path, "The path is not absolute");
  TOpenResult opened = shim::OpenFolderPath(root);
  if (opened.failure == TFailure::NotFound) return std::nullopt;
  if (!opened.node.IsOpen()) ThrowFolderError(path, opened.why);
  auto state = std::make_unique<TState>();
  state->path = path;
  state->folder = std::move(opened.node);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name == "." || name == "..") ThrowFolderError(path, "The path is not in its plain form");
    const bool last = i + 1 == names.size();
    TOpenResult next = last ? shim::OpenRemovableFolderBelow(state->folder, name)
                            : shim::OpenFolderBelow(state->folder, name, false);
    if (next.failure == TFailure::NotFound) return std::nullopt;
    if (!next.node.IsOpen()) ThrowFolderError(path, WhyFolderNotOpened(state->folder, name, next));
    if (last) {
      state->parent = std::move(state->folder);
      state->name = name;
    }
    state->folder = std::move(next.node);
  }
  return THeldFolder(std::move(state));
}

THeldFolder THeldFolder::MakeBelow(const std::string& name, const std::string& path) const {
  const std::vector<std::string> names = SplitPath(name);
  if (names.size() != 1 || names[0] != name || name == "." || name == "..") {
    ThrowFolderError(path, "The name is not one folder's");
  }
  TOpenResult opened = shim::OpenFolderBelow(state_->folder, name, true);
  if (!opened.node.IsOpen())
    ThrowFolderError(path, WhyFolderNotOpened(state_->folder, name, opened));
  auto state = std::make_unique<TState>();
  state->path = path;
  state->folder = std::move(opened.node);
  return THeldFolder(std::move(state));
}

const std::string& THeldFolder::Path() const { return state_->path; }

TPathInfo THeldFolder::Identity() const {
  shim::TIdentity identity{};
  std::string why;
  if (!shim::Identify(state_->folder.Get(), identity, why)) ThrowFolderError(state_->path, why);
  return {TPathKind::Folder, identity.volume, identity.index};
}

std::string THeldFolder::FinalPath() const { return shim::FinalPath(state_->folder); }

// The folders of the last target, from its root down, each open; and the
// file Create made last.
struct TTargetOpener::TState {
  // A base held by the caller: its path as a root, and the folder.
  std::string held_root;
  const TNode* held = nullptr;

  std::string root;
  std::vector<std::string> names;  // below root
  std::vector<TNode> open;         // root, then one per name

  // The file Create made last, open all the time so that its id stays its
  // own (on Windows, open without delete sharing, nobody can even rename
  // it): its stream is out (made_out) or given back with Keep (made_held).
  std::string made_path;
  const TFileStream* made_out = nullptr;
  std::unique_ptr<TFileStream> made_held;

  enum class TWalk {
    Create,    // missing folders are made; anything refused throws
    Existing,  // anything missing or refused throws
    LookUp,    // anything missing or refused gives null
  };

  // Opens the folders of place, keeping those shared with the last target;
  // returns the folder that holds the file.
  const TNode* OpenFolders(const TTargetPlace& place, TWalk walk, const std::string& path,
                           TFileMode mode) {
    const bool create = walk == TWalk::Create;
    if (open.empty() || root != place.root) {
      names.clear();
      open.clear();
      TOpenResult opened = OpenRoot(place.root);
      if (!opened.node.IsOpen() && walk == TWalk::LookUp) return nullptr;
      if (!opened.node.IsOpen()) ThrowOpenError(path, mode, opened.why);
      root = place.root;
      open.push_back(std::move(opened.node));
    }
    std::size_t shared = 0;
    while (shared < place.folders.size() && shared < names.size() &&
           names[shared] == place.folders[shared]) {
      ++shared;
    }
    names.resize(shared);
    open.resize(shared + 1);
    for (std::size_t i = shared; i < place.folders.size(); ++i) {
      const std::string& name = place.folders[i];
      TOpenResult opened = shim::OpenFolderBelow(open.back(), name, create);
      if (!opened.node.IsOpen() && walk == TWalk::LookUp) return nullptr;
      if (!opened.node.IsOpen()) {
        const std::string why = WhyRefused(shim::AttributesBelow(open.back(), name), name, true);
        ThrowOpenError(path, mode, why.empty() ? opened.why : why);
      }
      names.push_back(name);
      open.push_back(std::move(opened.node));
    }
    return &open.back();
  }

  TOpenResult OpenRoot(const std::string& path) const {
    if (held == nullptr || path != held_root) return shim::OpenFolderPath(path);
    TOpenResult result;
    result.node = shim::Duplicate(held->Get());
    if (!result.node.IsOpen()) {
      result.failure = TFailure::Other;
      result.why = "The folder held open cannot be opened a second time";
    }
    return result;
  }
};

void TTargetOpener::UseHeldBase(const THeldFolder& folder) {
  state_->held_root = FolderToOpen(folder.Path());
  state_->held = &folder.state_->folder;
  state_->root.clear();
  state_->names.clear();
  state_->open.clear();
}

TTargetOpener::TTargetOpener() : state_(std::make_unique<TState>()) {}
TTargetOpener::~TTargetOpener() = default;

std::unique_ptr<TFileStream> TTargetOpener::Create(const std::string& base,
                                                   const std::string& below, TCreate how) {
  const std::string path = base + below;
  constexpr TFileMode mode = TFileMode::fmCreate;
  const TTargetPlace place = PlaceOf(base, below, mode);
  state_->made_path.clear();
  state_->made_out = nullptr;
  state_->made_held.reset();
  const TNode& folder = *state_->OpenFolders(place, TState::TWalk::Create, path, mode);
  std::optional<std::uint32_t> replaced_permissions;
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    TOpenResult made = shim::CreateFileBelow(folder, place.name);
    if (made.node.IsOpen()) {
      std::string why;
      if (replaced_permissions &&
          !shim::SetPermissions(made.node, *replaced_permissions & kKeptPermissions, why)) {
        ThrowOpenError(path, mode, why);
      }
      std::unique_ptr<TFileStream> file(new TFileStream(path, made.node.Release()));
      state_->made_path = path;
      state_->made_out = file.get();
      return file;
    }
    if (made.failure != TFailure::NameTaken) ThrowOpenError(path, mode, made.why);
    if (how == TCreate::OnlyNew) return nullptr;
    // Something is there: only a plain file is replaced, by removing its name,
    // so whatever else has that file (a hard link) keeps it as it was.
    const TAttributes found = shim::AttributesBelow(folder, place.name);
    const std::string refused = WhyRefused(found, place.name, false);
    if (!refused.empty()) ThrowOpenError(path, mode, refused);
    if (found.kind == TKind::Missing) continue;  // gone meanwhile: create again
    if (!replaced_permissions) replaced_permissions = found.permissions;
    std::string why;
    if (!shim::RemoveBelow(folder, place.name, why)) ThrowOpenError(path, mode, why);
  }
  ThrowOpenError(path, mode, Quoted(place.name) + " keeps being made again by someone else");
}

void TTargetOpener::Keep(std::unique_ptr<TFileStream> file) {
  // A stream a handler put in its place is closed here, never held.
  if (file && file.get() == state_->made_out) state_->made_held = std::move(file);
  state_->made_out = nullptr;
}

void TTargetOpener::HoldSecondHandle() {
  if (state_->made_out == nullptr) return;
  TNode copy = shim::Duplicate(state_->made_out->handle_.get());
  // Without one the file is not continued, as a file not made last is not.
  state_->made_held.reset(copy.IsOpen() ? new TFileStream(state_->made_path, copy.Release())
                                        : nullptr);
}

std::unique_ptr<TFileStream> TTargetOpener::Reopen(const std::string& base,
                                                   const std::string& below) {
  const std::string path = base + below;
  constexpr TFileMode mode = TFileMode::fmOpenWrite;
  if (path != state_->made_path || !state_->made_held) {
    ThrowOpenError(path, mode, "It is not the file this restore made last");
  }
  const TTargetPlace place = PlaceOf(base, below, mode);
  const TNode& folder = *state_->OpenFolders(place, TState::TWalk::Existing, path, mode);
  const TAttributes found = shim::AttributesBelow(folder, place.name);
  const std::string refused = WhyRefused(found, place.name, false);
  if (!refused.empty()) ThrowOpenError(path, mode, refused);
  shim::TIdentity made{};
  shim::TIdentity now{};
  std::string why;
  if (!shim::Identify(state_->made_held->handle_.get(), made, why) ||
      !shim::IdentifyBelow(folder, place.name, now, why)) {
    ThrowOpenError(path, mode, why);
  }
  // Another file put in its place, or a second name given to it meanwhile,
  // would be written through.
  if (now.volume != made.volume || now.index != made.index || now.links != 1) {
    ThrowOpenError(path, mode, "It was replaced or linked elsewhere since it was made");
  }
  // Written through the stream open since it was made, not through the name.
  state_->made_out = state_->made_held.get();
  return std::move(state_->made_held);
}

std::optional<std::int32_t> TTargetOpener::ExistingAge(const std::string& base,
                                                       const std::string& below) {
  const std::string path = base + below;
  const TTargetPlace place = PlaceOf(base, below, TFileMode::fmCreate);
  const TNode* folder =
      state_->OpenFolders(place, TState::TWalk::LookUp, path, TFileMode::fmCreate);
  if (folder == nullptr) return std::nullopt;
  const TAttributes found = shim::AttributesBelow(*folder, place.name);
  if (found.kind == TKind::Missing || found.kind == TKind::Folder) return std::nullopt;
  return found.age;
}

bool FileExists(const std::string& path) {
  const TKind kind = shim::PathAttributes(path).kind;
  return kind != TKind::Missing && kind != TKind::Folder;
}

bool DirectoryExists(const std::string& path) {
  return shim::PathAttributes(path).kind == TKind::Folder;
}

std::int32_t FileAge(const std::string& path) { return ExistingFileAge(path).value_or(-1); }

std::optional<std::int32_t> ExistingFileAge(const std::string& path) {
  const TAttributes found = shim::PathAttributes(path);
  if (found.kind == TKind::Missing || found.kind == TKind::Folder) return std::nullopt;
  return found.age;
}

TPathInfo QueryPath(const std::string& path, bool follow_links) {
  TAttributes found;
  shim::TIdentity identity;
  std::string why;
  if (!shim::LookAtPath(path, follow_links, found, identity, why)) {
    throw EFOpenError("Cannot read \"" + path + "\". " + why);
  }
  TPathInfo info;
  info.Kind = found.kind;
  info.Volume = identity.volume;
  info.Index = identity.index;
  return info;
}

void ForceDirectories(const std::string& dir) {
  if (dir.empty()) throw EInOutError(kCannotCreateDir);
  const std::string path = ExcludeTrailingDelimiter(dir);
  if (path.empty() || shim::IsRootPath(path) || DirectoryExists(path)) return;
  // A relative first folder ("out") has no parent to make first.
  const std::string parent = ExtractFilePath(path);
  if (!parent.empty() && parent.size() < path.size()) ForceDirectories(parent);
  shim::MakeFolder(path);
}

struct TTargetRemover::TState {
  TNode base;
  // Where base is named, when it can remove itself.
  TNode parent;
  std::string base_name;

  TOutcome Remove(const std::string& below, TKind kind) const {
    std::vector<std::string> folders = SplitPath(below);
    if (folders.empty()) return {TResult::Refused, "The path names nothing"};
    const std::string name = folders.back();
    folders.pop_back();
    std::vector<TNode> held;
    held.reserve(folders.size());
    const TNode* folder = &base;
    for (const std::string& part : folders) {
      TOpenResult opened = shim::OpenFolderBelow(*folder, part, false);
      if (!opened.node.IsOpen()) {
        if (opened.failure == TFailure::NotFound) return {TResult::Missing, opened.why};
        const std::string refused = WhyRefused(shim::AttributesBelow(*folder, part), part, true);
        if (!refused.empty()) return {TResult::Refused, refused};
        return {TResult::Failed, opened.why};
      }
      held.push_back(std::move(opened.node));
      folder = &held.back();
    }
    std::string why;
    const TFailure failure = shim::RemovePlainBelow(*folder, name, kind, why);
    return OutcomeOf(failure, why);
  }

  static TOutcome OutcomeOf(TFailure failure, const std::string& why) {
    switch (failure) {
      case TFailure::None:
        return {TResult::Removed, std::string()};
      case TFailure::NotFound:
        return {TResult::Missing, why};
      case TFailure::InUse:
        return {TResult::InUse, why};
      case TFailure::NotEmpty:
        return {TResult::NotEmpty, why};
      case TFailure::NameTaken:
        return {TResult::Refused, why};
      case TFailure::Other:
        break;
    }
    return {TResult::Failed, why};
  }
};

TTargetRemover::TTargetRemover(const std::string& base) : state_(std::make_unique<TState>()) {
  TOpenResult opened = shim::OpenFolderPath(FolderToOpen(base));
  if (!opened.node.IsOpen()) {
    throw EFOpenError("Cannot open folder \"" + base + "\". " + opened.why);
  }
  state_->base = std::move(opened.node);
}

TTargetRemover::TTargetRemover(THeldFolder base) : state_(std::make_unique<TState>()) {
  state_->base = std::move(base.state_->folder);
  state_->parent = std::move(base.state_->parent);
  state_->base_name = base.state_->name;
}

TTargetRemover::~TTargetRemover() = default;

TTargetRemover::TOutcome TTargetRemover::RemoveBase() {
  if (!state_->parent.IsOpen() || !state_->base.IsOpen()) {
    return {TResult::Refused, "The folder was not opened to be removed"};
  }
  std::string why;
  const TFailure failure =
      shim::RemoveHeldFolder(state_->parent, state_->base_name, state_->base, why);
  if (failure == TFailure::None) {
    // The name goes as the handle closes.
    state_->base = TNode();
    state_->parent = TNode();
  }
  return TState::OutcomeOf(failure, why);
}

TTargetRemover::TOutcome TTargetRemover::RemoveFile(const std::string& below) {
  return state_->Remove(below, TKind::File);
}

TTargetRemover::TOutcome TTargetRemover::RemoveEmptyFolder(const std::string& below) {
  return state_->Remove(below, TKind::Folder);
}

}  // namespace backup
