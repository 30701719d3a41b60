// The PE reader setuparc fills setup.exe through: resources found as the
// loader finds them in small images made here, hostile trees read safely, and
// the checksum as Windows and the linker compute it.
#include "tools/setuparc/pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "test_support.h"

namespace {

using setuparc::TResourceFind;

constexpr std::size_t kPeAt = 0x40;
constexpr std::size_t kOptionalAt = kPeAt + 24;
constexpr std::size_t kSectionsAt = kOptionalAt + 240;
constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::size_t kSectionAt = 0x200;
constexpr std::uint32_t kSubdirectory = 0x80000000u;
constexpr char kPayload[] = "manifest space";

void Put(std::string& bytes, std::size_t at, std::uint32_t value, std::size_t size) {
  if (bytes.size() < at + size) bytes.resize(at + size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// One entry of a resource directory: named when name is not empty, else an ID.
struct Entry {
  std::u16string name;
  std::uint32_t id = 0;
};

Entry Id(std::uint32_t id) { return {u"", id}; }
Entry Named(std::u16string name) { return {std::move(name), 0}; }

// A resource tree laid out as resource compilers lay it out: the root's
// types each lead to one name directory, its names each to one language
// directory, its languages each to one data entry. Only type 10 is RCDATA.
// Every field can be spoilt by a case; an offset left empty is where the
// part lies. With one type and one name: the name directory at 0x18, the
// language directory at 0x30, the data entry at 0x50, the name at 0x60 and
// the data at 0x80.
struct Tree {
  std::vector<Entry> types = {Id(10)};
  std::vector<Entry> names = {Named(u"SUMS")};
  std::vector<std::uint32_t> languages = {0x409};
  std::optional<std::uint32_t> type_points_to;      // the name directory
  std::optional<std::uint32_t> name_points_to;      // the language directory
  std::optional<std::uint32_t> language_points_to;  // the data entry
  std::optional<std::uint32_t> name_at;             // the first name's stored name
  std::optional<std::uint32_t> name_ids;            // the name directory's ID count
  std::optional<std::uint32_t> data_rva;            // the data
  std::uint32_t data_size = sizeof kPayload - 1;
};

// Where the parts of a tree lie.
struct Layout {
  std::uint32_t names_at;      // the name directory
  std::uint32_t languages_at;  // the language directory, room for two languages
  std::uint32_t data_entry_at;
  std::uint32_t strings_at;  // the stored names, one after another
  std::uint32_t payload_at;
};

std::uint32_t DirectorySize(std::size_t entries) {
  return static_cast<std::uint32_t>(16 + 8 * entries);
}

std::uint32_t StoredSize(const std::vector<Entry>& entries) {
  std::uint32_t size = 0;
  for (const Entry& e : entries) {
    if (!e.name.empty()) size += static_cast<std::uint32_t>(2 + 2 * e.name.size());
  }
  return size;
}

Layout LayoutOf(const Tree& t) {
  Layout l{};
  l.names_at = DirectorySize(t.types.size());
  l.languages_at = l.names_at + DirectorySize(t.names.size());
  l.data_entry_at = l.languages_at + DirectorySize(std::max<std::size_t>(t.languages.size(), 2));
  l.strings_at = l.data_entry_at + 16;
  const std::uint32_t strings_end = l.strings_at + StoredSize(t.types) + StoredSize(t.names);
  l.payload_at = std::max<std::uint32_t>(0x80, (strings_end + 15) & ~15u);
  return l;
}

// The tree's bytes: the three directories, the data entry, the names and the
// data, all in one section.
std::string TreeBytes(const Tree& t) {
  const Layout l = LayoutOf(t);
  std::string tree;
  std::uint32_t string_at = l.strings_at;
  const auto directory = [&](std::uint32_t at, const std::vector<Entry>& entries,
                             std::uint32_t points_to, std::optional<std::uint32_t> first_name_at,
                             std::optional<std::uint32_t> ids) {
    std::uint32_t named = 0;
    for (const Entry& e : entries) named += e.name.empty() ? 0 : 1;
    Put(tree, at + 12, named, 2);
    Put(tree, at + 14, ids.value_or(static_cast<std::uint32_t>(entries.size()) - named), 2);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      const std::uint32_t entry_at = at + 16 + 8 * static_cast<std::uint32_t>(i);
      if (e.name.empty()) {
        Put(tree, entry_at, e.id, 4);
      } else {
        Put(tree, string_at, static_cast<std::uint32_t>(e.name.size()), 2);
        for (std::size_t u = 0; u < e.name.size(); ++u) {
          Put(tree, string_at + 2 + 2 * u, e.name[u], 2);
        }
        Put(tree, entry_at, kSubdirectory | first_name_at.value_or(string_at), 4);
        first_name_at.reset();
        string_at += static_cast<std::uint32_t>(2 + 2 * e.name.size());
      }
      Put(tree, entry_at + 4, points_to, 4);
    }
  };
  directory(0, t.types, t.type_points_to.value_or(kSubdirectory | l.names_at), std::nullopt,
            std::nullopt);
  directory(l.names_at, t.names, t.name_points_to.value_or(kSubdirectory | l.languages_at),
            t.name_at, t.name_ids);
  std::vector<Entry> languages;
  for (const std::uint32_t language : t.languages) languages.push_back(Id(language));
  directory(l.languages_at, languages, t.language_points_to.value_or(l.data_entry_at), std::nullopt,
            std::nullopt);
  Put(tree, l.data_entry_at, t.data_rva.value_or(kSectionRva + l.payload_at), 4);
  Put(tree, l.data_entry_at + 4, t.data_size, 4);
  tree.resize(l.payload_at, '\0');
  return tree + kPayload;
}

struct Image {
  Tree tree;
  std::uint32_t directories = 16;
  std::uint32_t resource_rva = kSectionRva;
  std::optional<std::uint32_t> resource_size;  // none: the whole tree
  std::uint32_t raw_size = 0;                  // 0: the whole tree
  std::uint32_t virtual_size = 0;              // 0: the whole tree
};

// A PE32+ image of one section holding the tree, which ends the file.
std::string ImageBytes(const Image& image) {
  const std::string tree = TreeBytes(image.tree);
  const std::uint32_t tree_size = static_cast<std::uint32_t>(tree.size());
  std::string bytes = "MZ";
  Put(bytes, 0x3C, kPeAt, 4);
  bytes.replace(kPeAt, 4, std::string("PE\0\0", 4));
  Put(bytes, kPeAt + 4, 0x8664, 2);
  Put(bytes, kPeAt + 6, 1, 2);  // one section
  Put(bytes, kPeAt + 20, 240, 2);
  Put(bytes, kOptionalAt, 0x20B, 2);
  Put(bytes, kOptionalAt + 108, image.directories, 4);
  Put(bytes, kOptionalAt + 112 + 2 * 8, image.resource_rva, 4);
  Put(bytes, kOptionalAt + 112 + 2 * 8 + 4, image.resource_size.value_or(tree_size), 4);
  bytes.resize(kSectionsAt + 40, '\0');
  bytes.replace(kSectionsAt, 5, ".rsrc");
  Put(bytes, kSectionsAt + 8, image.virtual_size != 0 ? image.virtual_size : tree_size, 4);
  Put(bytes, kSectionsAt + 12, kSectionRva, 4);
  Put(bytes, kSectionsAt + 16, image.raw_size != 0 ? image.raw_size : tree_size, 4);
  Put(bytes, kSectionsAt + 20, kSectionAt, 4);
  bytes.resize(kSectionAt, '\0');
  return bytes + tree;
}

struct ResourceCase {
  std::string name;
  std::function<void(Image&)> change;
  TResourceFind result;
};

void PrintTo(const ResourceCase& c, std::ostream* os) { *os << c.name; }

class FindResourceTest : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(FindResourceTest, FindsOnlyWhatTheLoaderWould) {
  Image image;
  GetParam().change(image);
  const std::string bytes = ImageBytes(image);
  const setuparc::TResource found = setuparc::FindRcdataResource(bytes, "SUMS");
  EXPECT_EQ(found.Result, GetParam().result);
  if (found.Result == TResourceFind::Found) {
    EXPECT_EQ(bytes.substr(found.Span.Offset, found.Span.Size), kPayload);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, FindResourceTest,
    ::testing::Values(
        ResourceCase{"Found", [](Image&) {}, TResourceFind::Found},
        ResourceCase{"OtherName", [](Image& i) { i.tree.names = {Named(u"SUMZ")}; },
                     TResourceFind::Missing},
        ResourceCase{"LongerName", [](Image& i) { i.tree.names = {Named(u"SUMSX")}; },
                     TResourceFind::Missing},
        // Resource compilers store names upper-case, and Windows asks in upper case.
        ResourceCase{"LowerCaseName", [](Image& i) { i.tree.names = {Named(u"sums")}; },
                     TResourceFind::Missing},
        ResourceCase{"IconNotRcdata", [](Image& i) { i.tree.types = {Id(3)}; },
                     TResourceFind::Missing},
        ResourceCase{"NoResourceDirectory",
                     [](Image& i) {
                       i.resource_rva = 0;
                       i.resource_size = 0;
                     },
                     TResourceFind::Missing},
        ResourceCase{"ResourceDirectoryInNoSection", [](Image& i) { i.resource_rva = 0x8000; },
                     TResourceFind::Unreadable},
        ResourceCase{"TwoDirectoriesOnly", [](Image& i) { i.directories = 2; },
                     TResourceFind::Missing},
        ResourceCase{"TwoLanguages",
                     [](Image& i) {
                       i.tree.languages = {0x409, 0x40A};
                     },
                     TResourceFind::Ambiguous},
        ResourceCase{"NoLanguage", [](Image& i) { i.tree.languages = {}; }, TResourceFind::Missing},
        ResourceCase{"DataPastTheSection", [](Image& i) { i.tree.data_size += 1; },
                     TResourceFind::Unreadable},
        ResourceCase{"DataInNoSection", [](Image& i) { i.tree.data_rva = 0x8000; },
                     TResourceFind::Unreadable},
        ResourceCase{"DataRvaWraps",
                     [](Image& i) {
                       i.tree.data_rva = 0xFFFFFFF0;
                       i.tree.data_size = 0x20;
                     },
                     TResourceFind::Unreadable},
        // The loader maps no more of a section than its size in memory.
        ResourceCase{"DataBeyondTheMappedSize",
                     [](Image& i) {
                       i.resource_size = 0x80;
                       i.virtual_size = 0x84;
                     },
                     TResourceFind::Unreadable},
        ResourceCase{"RawDataCut",
                     [](Image& i) {
                       i.resource_size = 0x80;
                       i.raw_size = 0x84;
                     },
                     TResourceFind::Unreadable},
        ResourceCase{"TreeLongerThanTheSection", [](Image& i) { i.resource_size = 0x1000; },
                     TResourceFind::Unreadable},
        // Offsets in the tree may not leave the size the directory gives it.
        ResourceCase{"NameOutsideTheDirectorySize", [](Image& i) { i.resource_size = 0x62; },
                     TResourceFind::Unreadable},
        ResourceCase{"NameOffsetPastTheEnd", [](Image& i) { i.tree.name_at = 0x7FFFFFF0; },
                     TResourceFind::Unreadable},
        ResourceCase{"EntryCountPastTheEnd", [](Image& i) { i.tree.name_ids = 0xFFFF; },
                     TResourceFind::Unreadable},
        ResourceCase{"TypeIsData", [](Image& i) { i.tree.type_points_to = 0x50; },
                     TResourceFind::Unreadable},
        ResourceCase{"LanguageIsDirectory",
                     [](Image& i) { i.tree.language_points_to = kSubdirectory | 0x30; },
                     TResourceFind::Unreadable},
        // Loops: the walk goes three levels down and no further.
        ResourceCase{"NameDirectoryIsTheRoot",
                     [](Image& i) { i.tree.type_points_to = kSubdirectory; },
                     TResourceFind::Missing},
        ResourceCase{"NameDirectoryIsItself",
                     [](Image& i) { i.tree.name_points_to = kSubdirectory | 0x18; },
                     TResourceFind::Unreadable},
        ResourceCase{"LanguageDirectoryIsTheRoot",
                     [](Image& i) { i.tree.name_points_to = kSubdirectory; },
                     TResourceFind::Unreadable},
        // The loader binary-searches each directory: named entries first,
        // ascending by upper-cased name, then IDs ascending. A tree out of
        // that order could show it another entry, so it is refused.
        ResourceCase{"SortedAsTheLoaderSearches",
                     [](Image& i) {
                       i.tree.types = {Named(u"JPEG"), Id(3), Id(10), Id(24)};
                       i.tree.names = {Named(u"KALDIR"), Named(u"SUMS"), Named(u"SUMSX"),
                                       Named(u"ZEMRIDSUMS")};
                     },
                     TResourceFind::Found},
        // Upper-cased, '_' sorts after the letters (lower-cased, before them).
        ResourceCase{"UnderscoreAfterLetters",
                     [](Image& i) {
                       i.tree.names = {Named(u"SUMS"), Named(u"SUM_")};
                     },
                     TResourceFind::Found},
        ResourceCase{"UnderscoreBeforeLetters",
                     [](Image& i) {
                       i.tree.names = {Named(u"SUM_"), Named(u"SUMS")};
                     },
                     TResourceFind::Unsorted},
        ResourceCase{"NamesOutOfOrder",
                     [](Image& i) {
                       i.tree.names = {Named(u"ZEMRID"), Named(u"SUMS")};
                     },
                     TResourceFind::Unsorted},
        ResourceCase{"LongerNameFirst",
                     [](Image& i) {
                       i.tree.names = {Named(u"SUMSX"), Named(u"SUMS")};
                     },
                     TResourceFind::Unsorted},
        ResourceCase{"SameNameInAnotherCase",
                     [](Image& i) {
                       i.tree.names = {Named(u"SUMS"), Named(u"sums")};
                     },
                     TResourceFind::Unsorted},
        ResourceCase{"NameOutsideAscii",
                     [](Image& i) {
                       i.tree.names = {Named(u"SUMS"), Named(u"ZEMR\u0130D")};
                     },
                     TResourceFind::Unsorted},
        ResourceCase{"IdsOutOfOrder",
                     [](Image& i) {
                       i.tree.types = {Id(24), Id(10)};
                     },
                     TResourceFind::Unsorted},
        ResourceCase{"DuplicateId", [](Image& i) { i.tree.types = {Id(10), Id(10)}; },
                     TResourceFind::Unsorted},
        ResourceCase{"DuplicateLanguage", [](Image& i) { i.tree.languages = {0x409, 0x409}; },
                     TResourceFind::Unsorted},
        ResourceCase{"NamedEntryAfterAnId",
                     [](Image& i) { i.tree.types = {Id(10), Named(u"JPEG")}; },
                     TResourceFind::Unsorted},
        // The loader reads an ID's low 16 bits: this is RCDATA to it.
        ResourceCase{"IdWiderThan16Bits", [](Image& i) { i.tree.types = {Id(0x1000A)}; },
                     TResourceFind::Unsorted}),
    testing_support::CaseName());

TEST(FindResource, NotAProgram) {
  for (const std::string& bytes : {std::string(), std::string("MZ"), std::string("[Setup]\n"),
                                   "ZM" + ImageBytes({}).substr(2)}) {
    EXPECT_EQ(setuparc::FindRcdataResource(bytes, "SUMS").Result, TResourceFind::NotAProgram);
  }
}

// The data ends the image: every cut loses some of it, and no cut is read past.
TEST(FindResource, EveryCutIsNeverFound) {
  const std::string whole = ImageBytes({});
  ASSERT_EQ(setuparc::FindRcdataResource(whole, "SUMS").Result, TResourceFind::Found);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_NE(setuparc::FindRcdataResource(whole.substr(0, size), "SUMS").Result,
              TResourceFind::Found)
        << size;
  }
}

// Any byte changed: whatever is found lies within the file.
TEST(FindResource, FlippedBytesStayWithinTheFile) {
  const std::string whole = ImageBytes({});
  for (std::size_t at = 0; at < whole.size(); ++at) {
    for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
      std::string bytes = whole;
      bytes[at] = static_cast<char>(bytes[at] ^ flip);
      const setuparc::TResource found = setuparc::FindRcdataResource(bytes, "SUMS");
      if (found.Result != TResourceFind::Found) continue;
      EXPECT_LE(found.Span.Offset + found.Span.Size, bytes.size()) << at;
    }
  }
}

// ---- the checksum --------------------------------------------------------------

struct ChecksumCase {
  std::string name;
  std::string bytes;
  std::size_t checksum_at;
  std::uint32_t checksum;
};

void PrintTo(const ChecksumCase& c, std::ostream* os) { *os << c.name; }

class ChecksumTest : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(ChecksumTest, SumsWordsFoldsCarriesAddsTheLength) {
  EXPECT_EQ(setuparc::PeChecksum(GetParam().bytes, GetParam().checksum_at), GetParam().checksum);
}

// Worked by hand: little-endian words, each carry folded back at once.
INSTANTIATE_TEST_SUITE_P(
    ByHand, ChecksumTest,
    ::testing::Values(
        ChecksumCase{"Empty", "", 0, 0},
        // 0x0201 + 0x0003 (the odd byte as a low byte) + 3 bytes.
        ChecksumCase{"OddLength", std::string("\x01\x02\x03", 3), 100, 0x0207},
        // 0xFFFF + 0x0002 = 0x10001, folded to 0x0002; + 4 bytes.
        ChecksumCase{"CarryFolded", std::string("\xFF\xFF\x02\x00", 4), 100, 0x0006},
        // 0xFFFF + 0x0001 folds to 0x0001, not 0: a fold of the 32-bit sum
        // that drops its carry (osslsigncode's) gives 4 here; Windows gives 5.
        ChecksumCase{"FoldKeepsItsCarry", std::string("\xFF\xFF\x01\x00", 4), 100, 0x0005},
        // The field's four bytes count as zero: 0x0001 + 6 bytes.
        ChecksumCase{"FieldSkipped", std::string("\xFF\xFF\xFF\xFF\x01\x00", 6), 0, 0x0007},
        // A field across words: bytes 1 to 4 count as zero, 0x0010 + 0x2000 + 6.
        ChecksumCase{"FieldAcrossWords", std::string("\x10\xFF\xFF\xFF\xFF\x20", 6), 1, 0x2016}),
    testing_support::CaseName());

// The linker writes the checksum of the programs MinGW builds here: ours agrees.
TEST(Checksum, AgreesWithTheLinker) {
  std::vector<std::string> programs;
#ifdef ZEMRID_UNSIGNED_PE
  programs.push_back(ZEMRID_UNSIGNED_PE);
#endif
#ifdef ZEMRID_SETUP_STAND_IN
  programs.push_back(ZEMRID_SETUP_STAND_IN);
#endif
  if (programs.empty()) GTEST_SKIP() << "no x86_64-w64-mingw32-gcc to build a Windows program";
  for (const std::string& path : programs) {
    std::string bytes = testing_support::ReadFileBytes(path);
    const std::optional<setuparc::TPeHeaders> headers = setuparc::ReadPeHeaders(bytes);
    ASSERT_TRUE(headers) << path;
    const std::optional<std::size_t> at = setuparc::ChecksumAt(*headers);
    ASSERT_TRUE(at) << path;
    const std::optional<std::uint32_t> written = setuparc::ReadLittleEndian(bytes, *at, 4);
    ASSERT_TRUE(written) << path;
    ASSERT_NE(*written, 0u) << path << ": the linker wrote no checksum";
    EXPECT_EQ(setuparc::PeChecksum(bytes, *at), *written) << path;

    // Made anew after a change, it is what the linker would have written.
    const std::string before = bytes;
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    ASSERT_TRUE(setuparc::UpdatePeChecksum(bytes));
    EXPECT_NE(setuparc::ReadLittleEndian(bytes, *at, 4), written);
    EXPECT_EQ(setuparc::ReadLittleEndian(bytes, *at, 4), setuparc::PeChecksum(bytes, *at));
    bytes[bytes.size() / 2] = before[before.size() / 2];
    ASSERT_TRUE(setuparc::UpdatePeChecksum(bytes));
    EXPECT_EQ(bytes, before);
  }
}

TEST(Checksum, NothingChangedWithoutAField) {
  std::string text = "[Setup]\n";
  EXPECT_FALSE(setuparc::UpdatePeChecksum(text));
  EXPECT_EQ(text, "[Setup]\n");
  // An optional header too short to hold the field.
  std::string image = ImageBytes({});
  Put(image, kPeAt + 20, 64, 2);
  const std::string before = image;
  EXPECT_FALSE(setuparc::UpdatePeChecksum(image));
  EXPECT_EQ(image, before);
}

// The stand-in setup.exe MinGW builds with the spaces of the real one: both
// are found, holding what cmake/reserve_release_spaces.cmake wrote.
TEST(FindResource, FindsTheSpacesAWindresBuildHolds) {
#if defined(ZEMRID_SETUP_STAND_IN) && defined(ZEMRID_SETUP_STAND_IN_SPACES)
  const std::string program = testing_support::ReadFileBytes(ZEMRID_SETUP_STAND_IN);
  for (const auto& [resource, file] :
       {std::pair<const char*, const char*>{"ZEMRIDSUMS", "release_manifest.space"},
        {"KALDIR", "kaldir.space"}}) {
    const setuparc::TResource found = setuparc::FindRcdataResource(program, resource);
    ASSERT_EQ(found.Result, TResourceFind::Found) << resource;
    EXPECT_EQ(
        program.substr(found.Span.Offset, found.Span.Size),
        testing_support::ReadFileBytes(std::string(ZEMRID_SETUP_STAND_IN_SPACES) + "/" + file))
        << resource;
  }
  EXPECT_EQ(setuparc::FindRcdataResource(program, "ZEMRID").Result, TResourceFind::Missing);
#else
  GTEST_SKIP() << "no x86_64-w64-mingw32-gcc and -windres to build a Windows program";
#endif
}

}  // namespace
