// SPDX-License-Identifier: GPL-3.0-or-later
#include "table/Search.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

std::string Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = FoldAsciiCase(c);
    return out;
}

bool EqualsFolded(std::string_view cell, std::string_view folded) {
    if (cell.size() != folded.size())
        return false;
    for (size_t i = 0; i < cell.size(); ++i)
        if (FoldAsciiCase(cell[i]) != folded[i])
            return false;
    return true;
}

// Whether folded[1 .. m-1) matches hay from at + 1 on, ignoring the case of A to Z.
bool MiddleMatches(const char* hay, size_t at, std::string_view folded) {
    for (size_t j = 1; j + 1 < folded.size(); ++j)
        if (FoldAsciiCase(hay[at + j]) != folded[j])
            return false;
    return true;
}

// The other case of a folded byte: 'a'..'z' give 'A'..'Z'; anything else
// itself.
char OtherCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether folded (lower-cased, not empty) occurs in hay with A to Z matching
// either case. Start positions are screened sixteen at a time on the first
// and last byte of the needle, in loops without an early exit that the
// compiler runs over all sixteen at once; the rest is checked only where both
// agree.
bool ContainsFolded(std::string_view hay, std::string_view folded) {
    constexpr size_t kBlock = 16;
    const size_t n = hay.size();
    const size_t m = folded.size();
    if (m == 0 || m > n)
        return false;
    const unsigned char* h = reinterpret_cast<const unsigned char*>(hay.data());
    const unsigned char first = static_cast<unsigned char>(folded.front());
    const unsigned char last = static_cast<unsigned char>(folded.back());
    const unsigned char firstOther = static_cast<unsigned char>(OtherCase(folded.front()));
    const unsigned char lastOther = static_cast<unsigned char>(OtherCase(folded.back()));
    size_t i = 0;
    // Blocks of start positions whose last needle byte still lies in hay.
    for (; i + m - 1 + kBlock <= n; i += kBlock) {
        const unsigned char* a = h + i;
        const unsigned char* b = h + i + m - 1;
        auto hit = [&](size_t k) {
            return static_cast<unsigned char>(((a[k] == first) | (a[k] == firstOther)) &
                                              ((b[k] == last) | (b[k] == lastOther)));
        };
        unsigned char any = 0;
        for (size_t k = 0; k < kBlock; ++k)
            any |= hit(k);
        if (any == 0)
            continue;
        for (size_t k = 0; k < kBlock; ++k)
            if (hit(k) && MiddleMatches(hay.data(), i + k, folded))
                return true;
    }
    for (; i + m <= n; ++i) {
        const unsigned char c = h[i];
        if ((c == first || c == firstOther) && FoldAsciiCase(hay[i + m - 1]) == folded.back() &&
            MiddleMatches(hay.data(), i, folded))
            return true;
    }
    return false;
}

}  // namespace

std::string PadStringNo(std::string text) {
    if (text.size() < 4)
        text.insert(0, 4 - text.size(), '0');
    return text;
}

CellMatcher::CellMatcher(int column, std::string_view text, bool wholeExpression, bool caseSensitive) {
    // The check boxes count for the text column only; the number columns are
    // always compared as whole texts, case and all.
    if (column != TStringTable::ColText || (wholeExpression && caseSensitive))
        mode_ = Mode::Exact;
    else if (wholeExpression)
        mode_ = Mode::ExactFolded;
    else if (caseSensitive)
        mode_ = Mode::Part;
    else
        mode_ = Mode::PartFolded;
    text_ = (mode_ == Mode::ExactFolded || mode_ == Mode::PartFolded) ? Folded(text) : std::string(text);
}

bool CellMatcher::operator()(std::string_view cell) const {
    switch (mode_) {
    case Mode::Exact:
        return cell == text_;
    case Mode::ExactFolded:
        return EqualsFolded(cell, text_);
    case Mode::Part:
        // An empty text occurs nowhere.
        return !text_.empty() && cell.find(text_) != std::string_view::npos;
    case Mode::PartFolded:
        return ContainsFolded(cell, text_);
    }
    return false;
}

SearchOutcome SearchOnward(const TStringTable& table, const SearchRequest& request, int currentRow, int position) {
    if (request.column < 0 || request.column >= TStringTable::ColCount)
        throw std::out_of_range("Search column out of range");

    SearchOutcome out;
    out.text = request.column == TStringTable::ColNo ? PadStringNo(request.text) : request.text;

    const int n = table.StringCount();
    if (position >= n)
        position = 0;
    if (request.from == SearchFrom::Cursor)
        position = currentRow;
    // A start outside 0..n leaves no row to try (and no overflow below).
    position = std::clamp(position, 0, n);

    const CellMatcher matches(request.column, out.text, request.wholeExpression, request.caseSensitive);
    int r = position + 1;
    for (; r <= n; ++r)
        if (matches(table.Cells(request.column, r)))
            break;
    out.position = r;
    out.row = r <= n ? r : 0;
    return out;
}
