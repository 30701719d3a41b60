// Which zlib streams every inflater reads alike. libdeflate accepts a few
// constructs that zlib rejects (length symbols 286 and 287, more than 286
// length or 30 distance codes, incomplete Huffman codes such as a single
// one-bit code or an empty distance code), so it decodes some streams that
// zlib calls corrupt. A stream passes here only when nothing of that kind
// can occur in it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace backup {

// True when payload starts with a zlib header that needs no dictionary,
// followed by one deflate block that is the last one, uses dynamic Huffman
// codes, declares at most 286 length and 30 distance codes, and whose three
// codes (code lengths, lengths, distances) are complete, with an end-of-block
// code. Only the header is read: the block's data may still be damaged.
bool IsOneStrictDynamicBlock(const std::uint8_t* payload, std::size_t size);

}  // namespace backup
