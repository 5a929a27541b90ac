// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the fuzz targets of the translation readers (PO, XLIFF, CSV) share.
//
// The bytes reach a reader as a file, through the public function a user's
// import goes through: a memfd, named by its /proc/self/fd entry, so each run
// costs no disk. Whatever the bytes, the reader must give units or refuse
// them with Exchange::FormatError; any other exception, a crash, a leak or
// unbounded memory is a fault. A file it accepts must name each string once,
// and the translations it gives must survive the way back: written by the
// same format's writer and read again, each comes back as the same text.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QString>

#include "CodePage.h"
#include "Exchange.h"
#include "table/FileAccess.h"
#include "table/StringTable.h"

namespace fuzz {

// One file in memory, refilled for each input.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("darvel-fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        name_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // The file's name, now holding exactly these bytes.
    const std::string& Holding(const void* data, std::size_t size) {
        if (::ftruncate(fd_, 0) != 0)
            std::abort();
        const char* p = static_cast<const char*>(data);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                std::abort();
            done += static_cast<std::size_t>(n);
        }
        return name_;
    }

private:
    int fd_;
    std::string name_;
};

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "\n*** %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// The text with every character outside printable ASCII as \u{XXXX}.
inline std::string Shown(const QString& text) {
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\') {
            out.push_back(static_cast<char>(c.unicode()));
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(c.unicode()));
            out += buf;
        }
    }
    return out;
}

using Translations = std::vector<std::optional<std::string>>;
using Reader = std::vector<Exchange::Unit> (*)(const std::string& fileName);
// The format's writer: a table, each row's translation, in this code page.
using Writer = std::string (*)(const TStringTable& table, const Translations& translations,
                               const CodePage::Codec& codec);

// The units a reader gives for these bytes; false when it refuses them as it
// should. Any other outcome ends the run.
inline bool ReadOrRefuse(Reader read, const std::string& fileName, std::vector<Exchange::Unit>& units) {
    try {
        units = read(fileName);
        return true;
    } catch (const Exchange::FormatError&) {
        return false;
    } catch (const DefFileError& e) {
        // The file is a small regular file that can be read: a file error
        // here is a wrong message.
        Fail(std::string("a file error for a readable file: ") + e.what());
    } catch (const std::exception& e) {
        Fail(std::string("an exception other than a refusal: ") + e.what());
    }
}

// cannotCarry: characters the format's writer refuses by design (besides
// NUL, which no text of a def file holds).
inline int FuzzReader(const std::uint8_t* data, std::size_t size, Reader read, Writer write,
                      std::u16string_view cannotCarry = {}) {
    static MemoryFile file;
    std::vector<Exchange::Unit> units;
    if (!ReadOrRefuse(read, file.Holding(data, size), units))
        return 0;

    std::unordered_set<std::string> keys;
    for (const Exchange::Unit& unit : units) {
        if (unit.key.empty())
            Fail("a unit without a key");
        if (!keys.insert(unit.key).second)
            Fail("two units name " + unit.key + ": the file should have been refused");
        if (unit.translated && unit.text.isEmpty())
            Fail(unit.key + ": an empty translation");
    }

    // The translations a def file in windows-1252 can hold, one row each.
    const CodePage::Codec& codec = CodePage::Codec::Windows1252();
    std::vector<QString> texts;
    Translations translations;
    for (const Exchange::Unit& unit : units) {
        if (!unit.translated || unit.text.contains(QChar(0)))
            continue;
        bool writable = true;
        for (const char16_t c : cannotCarry)
            writable = writable && !unit.text.contains(QChar(c));
        std::string bytes;
        if (!writable || !codec.Encode(unit.text, bytes))
            continue;
        texts.push_back(unit.text);
        translations.emplace_back(std::move(bytes));
    }
    if (texts.empty())
        return 0;
    TStringTable table(static_cast<int>(texts.size()) + 1);
    for (int row = 1; row < table.RowCount(); ++row) {
        table.SetCells(TStringTable::ColId, row, std::to_string(row));
        table.SetCells(TStringTable::ColText, row, "source");
    }
    const std::string written = write(table, translations, codec);

    std::vector<Exchange::Unit> again;
    try {
        again = read(file.Holding(written.data(), written.size()));
    } catch (const std::exception& e) {
        Fail(std::string("the writer's own file is refused: ") + e.what() + "\n--- the file:\n" + written);
    }
    if (again.size() != texts.size())
        Fail("wrote " + std::to_string(texts.size()) + " translations, read " + std::to_string(again.size()) +
             " units back\n--- the file:\n" + written);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Exchange::Unit& back = again[i];
        const std::string key = Exchange::KeyOf(static_cast<int>(i) + 1, 1);
        if (back.key != key || !back.translated || back.text != texts[i])
            Fail("translation of " + key + " written as \"" + Shown(texts[i]) + "\", read back as " +
                 (back.translated ? "\"" + Shown(back.text) + "\"" : std::string("untranslated")) + " under " +
                 back.key + "\n--- the file:\n" + written);
    }
    return 0;
}

}  // namespace fuzz
