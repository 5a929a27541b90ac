// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Def file fixtures for every test layer, written the one way the tests
// write them: no test reads its expectations from the writer it checks.

#include <cstdint>
#include <string>
#include <vector>

namespace testdef {

inline void putU32(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// One string: its StringID (signed or unsigned, written as its low 32
// bits) and its text's bytes without the terminating NUL.
struct Entry {
    std::int64_t id;
    std::string text;
};

// A def file laid out as the writer lays it out: the index, then the texts
// back to back in index order.
inline std::string defBytes(const std::vector<Entry>& entries) {
    std::string out;
    putU32(out, static_cast<std::uint32_t>(entries.size()));
    putU32(out, 0);
    std::uint32_t pos = static_cast<std::uint32_t>(8 + 8 * entries.size());
    for (const Entry& e : entries) {
        putU32(out, static_cast<std::uint32_t>(e.id));
        putU32(out, pos);
        pos += static_cast<std::uint32_t>(e.text.size() + 1);
    }
    for (const Entry& e : entries) {
        out += e.text;
        out.push_back('\0');
    }
    return out;
}

}  // namespace testdef
