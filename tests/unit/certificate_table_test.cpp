// Whether a program is signed, read from its PE headers alone: small headers
// made here, every offset in them checked.
#include "tools/setuparc/certificate_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "case_name.h"

namespace {

using setuparc::TCertificateTable;

constexpr std::uint32_t kPe32 = 0x10B;
constexpr std::uint32_t kPe32Plus = 0x20B;
constexpr std::size_t kPeAt = 0x40;
constexpr std::size_t kOptionalAt = kPeAt + 24;

void Put(std::string& bytes, std::size_t at, std::uint32_t value, std::size_t size) {
  if (bytes.size() < at + size) bytes.resize(at + size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

struct Header {
  std::uint32_t magic = kPe32Plus;
  std::uint32_t directories = 16;
  std::uint32_t optional_size = 240;
  std::uint32_t table_offset = 0x400;
  std::uint32_t table_size = 0x100;
  std::uint32_t pe_at = kPeAt;
};

// Where directory 4 (the certificate table) starts in the header h makes.
std::size_t TableEntryAt(const Header& h) {
  return kOptionalAt + (h.magic == kPe32 ? 96 : 112) + 4 * 8;
}

// An MZ stub, the PE signature, a COFF header and an optional header of
// h.optional_size bytes; the certificate table's entry is written even where
// the header says it does not exist, to show such bytes are not read.
std::string Program(const Header& h) {
  std::string bytes = "MZ";
  Put(bytes, 0x3C, h.pe_at, 4);
  bytes += std::string("PE\0\0", 4);
  Put(bytes, kPeAt + 4, 0x8664, 2);
  Put(bytes, kPeAt + 20, h.optional_size, 2);
  Put(bytes, kOptionalAt, h.magic, 2);
  Put(bytes, kOptionalAt + (h.magic == kPe32 ? 92 : 108), h.directories, 4);
  Put(bytes, TableEntryAt(h), h.table_offset, 4);
  Put(bytes, TableEntryAt(h) + 4, h.table_size, 4);
  bytes.resize(std::max<std::size_t>(bytes.size(), kOptionalAt + h.optional_size), '\0');
  return bytes;
}

struct TableCase {
  std::string name;
  std::string bytes;
  TCertificateTable table;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class CertificateTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(CertificateTableTest, ReadsOnlyWhatTheHeadersHold) {
  EXPECT_EQ(setuparc::ReadCertificateTable(GetParam().bytes), GetParam().table);
}

Header With(void (*change)(Header&)) {
  Header h;
  change(h);
  return h;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, CertificateTableTest,
    ::testing::Values(
        TableCase{"Pe32PlusSigned", Program({}), TCertificateTable::Present},
        TableCase{"Pe32Signed", Program(With([](Header& h) {
                    h.magic = kPe32;
                    h.optional_size = 224;
                  })),
                  TCertificateTable::Present},
        TableCase{"EmptyTable", Program(With([](Header& h) {
                    h.table_offset = 0;
                    h.table_size = 0;
                  })),
                  TCertificateTable::Absent},
        // A table that claims to lie past the end is a signature to judge, not none.
        TableCase{"TablePastTheEnd", Program(With([](Header& h) { h.table_offset = 0xFFFFFFF0; })),
                  TCertificateTable::Present},
        TableCase{"SizeWithoutOffset", Program(With([](Header& h) { h.table_offset = 0; })),
                  TCertificateTable::Present},
        TableCase{"FourDirectories", Program(With([](Header& h) { h.directories = 4; })),
                  TCertificateTable::Absent},
        TableCase{"OptionalHeaderEndsBeforeTheEntry",
                  Program(With([](Header& h) { h.optional_size = 112 + 4 * 8 + 4; })),
                  TCertificateTable::Absent},
        TableCase{"UnknownMagic", Program(With([](Header& h) { h.magic = 0x107; })),
                  TCertificateTable::NotAProgram},
        TableCase{"PeHeaderPastTheEnd", Program(With([](Header& h) { h.pe_at = 0xFFFFFFFF; })),
                  TCertificateTable::NotAProgram},
        TableCase{"NoMz", "ZM" + Program({}).substr(2), TCertificateTable::NotAProgram},
        TableCase{"Empty", "", TCertificateTable::NotAProgram},
        TableCase{"TextFile", "[Setup]\n", TCertificateTable::NotAProgram}),
    testing_support::CaseName());

// Every cut of a signed header: nothing is read past the end, and the table
// is found exactly when its entry is whole.
TEST(CertificateTableCuts, EveryCutReadsWithinTheBytes) {
  const Header h;
  const std::string whole = Program(h);
  const std::size_t entry_end = TableEntryAt(h) + 8;
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    const std::string cut = whole.substr(0, size);
    EXPECT_EQ(setuparc::ReadCertificateTable(cut),
              size >= entry_end ? TCertificateTable::Present : TCertificateTable::NotAProgram)
        << size;
  }
}

}  // namespace
