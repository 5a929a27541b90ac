#include "table/Search.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// either case. Sixteen start positions are screened at once on the first and
// last byte of the needle; the rest is checked only where both agree.
bool ContainsFolded(std::string_view hay, std::string_view folded) {
    const size_t n = hay.size();
    const size_t m = folded.size();
    if (m == 0 || m > n)
        return false;
    const char* h = hay.data();
    const char first = folded.front();
    const char last = folded.back();
    const char firstOther = OtherCase(first);
    const char lastOther = OtherCase(last);
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i f1 = _mm_set1_epi8(first);
    const __m128i f2 = _mm_set1_epi8(firstOther);
    const __m128i l1 = _mm_set1_epi8(last);
    const __m128i l2 = _mm_set1_epi8(lastOther);
    // Blocks of 16 start positions whose last needle byte still lies in hay.
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1));
        const __m128i hitFirst = _mm_or_si128(_mm_cmpeq_epi8(a, f1), _mm_cmpeq_epi8(a, f2));
        const __m128i hitLast = _mm_or_si128(_mm_cmpeq_epi8(b, l1), _mm_cmpeq_epi8(b, l2));
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hitFirst, hitLast)));
        while (bits != 0) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(bits));
            if (MiddleMatches(h, i + k, folded))
                return true;
            bits &= bits - 1;
        }
    }
#endif
    for (; i + m <= n; ++i) {
        const char c = h[i];
        if ((c == first || c == firstOther) && FoldAsciiCase(h[i + m - 1]) == last && MiddleMatches(h, i, folded))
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
