// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// The def format's layout, shared by the reader, the writer, the checker and
// the table that reads its rows out of a file's bytes: an 8-byte header
// (count, reserved), then one 8-byte index entry a string (StringID, position
// of the text), every number 32 bits little-endian.
namespace DefLayout {

constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kIndexEntryBytes = 8;

// Where the index entry of string i (from 1) begins.
constexpr std::size_t IndexEntryOffset(int i) {
    return kHeaderBytes + kIndexEntryBytes * static_cast<std::size_t>(i - 1);
}

// The 32-bit little-endian number at p, whose four bytes the caller has
// checked to lie inside the data.
inline std::uint32_t LoadU32(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

inline void StoreU32(char* out, std::uint32_t v) {
    out[0] = static_cast<char>(v & 0xFF);
    out[1] = static_cast<char>((v >> 8) & 0xFF);
    out[2] = static_cast<char>((v >> 16) & 0xFF);
    out[3] = static_cast<char>((v >> 24) & 0xFF);
}

}  // namespace DefLayout

// Whether the reader drops this byte from a text (0x00 ends one).
constexpr bool IsDroppedByte(unsigned char b) { return b >= 0x01 && b <= 0x14 && b != 0x0A && b != 0x0D; }
