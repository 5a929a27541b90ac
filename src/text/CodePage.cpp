// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodePage.h"

#include <cstring>

#include <algorithm>
#include <memory>

#include <QStringDecoder>

namespace CodePage {
namespace {

// windows-1252's 0x80..0x9F, used should the system's converters lack it;
// the undefined bytes keep their own value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char16_t kPrivateUseBase = 0xF700;

QStringList candidateNames() {
    QStringList names;
    for (int n = 1250; n <= 1258; ++n)
        names << QStringLiteral("windows-%1").arg(n);
    for (int n = 1; n <= 16; ++n)
        names << QStringLiteral("ISO-8859-%1").arg(n);
    return names;
}

// What one byte decodes to on its own: a character, or 0 when the code page
// leaves the byte undefined (or the converter cannot be had).
char16_t decodeByte(const QString& name, unsigned char byte) {
    QStringDecoder decoder(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return 0;
    const char in = static_cast<char>(byte);
    const QString out = decoder.decode(QByteArrayView(&in, 1));
    if (decoder.hasError() || out.size() != 1 || out.at(0) == QChar::ReplacementCharacter)
        return 0;
    return out.at(0).unicode();
}

}  // namespace

std::optional<Codec> Codec::ByName(const QString& requested) {
    QString name;
    const QString wanted = requested.trimmed();
    for (const QString& candidate : candidateNames()) {
        if (candidate.compare(wanted, Qt::CaseInsensitive) == 0 ||
            (candidate.startsWith(QLatin1String("windows-")) &&
             wanted.compare(QLatin1String("cp") + candidate.mid(8), Qt::CaseInsensitive) == 0)) {
            name = candidate;
            break;
        }
    }
    if (name.isEmpty())
        return std::nullopt;

    Codec codec;
    codec.name_ = name;
    const bool is1252 = name == QLatin1String("windows-1252");
    if (!QStringDecoder(name.toLatin1().constData()).isValid() && !is1252)
        return std::nullopt;

    // The lower half is ASCII in every code page offered here.
    for (int b = 0; b < 0x80; ++b)
        codec.toUnicode_[static_cast<std::size_t>(b)] = static_cast<char16_t>(b);
    std::vector<bool> undefined(256, false);
    for (int b = 0x80; b < 0x100; ++b) {
        char16_t ch = decodeByte(name, static_cast<unsigned char>(b));
        if (ch == 0 && is1252)
            ch = b < 0xA0 ? kWindows1252High[b - 0x80] : static_cast<char16_t>(b);
        if (ch == 0 || ch < 0x80) {
            // Undefined here, or a byte above ASCII that would alias an ASCII
            // character: it needs a character of its own.
            undefined[static_cast<std::size_t>(b)] = true;
            continue;
        }
        codec.toUnicode_[static_cast<std::size_t>(b)] = ch;
    }
    auto used = [&codec](char16_t ch) {
        return std::find(codec.toUnicode_.begin(), codec.toUnicode_.end(), ch) != codec.toUnicode_.end();
    };
    for (int b = 0x80; b < 0x100; ++b) {
        if (!undefined[static_cast<std::size_t>(b)])
            continue;
        const char16_t own = static_cast<char16_t>(b);
        codec.toUnicode_[static_cast<std::size_t>(b)] = used(own) ? static_cast<char16_t>(kPrivateUseBase + b) : own;
    }

    for (int b = 0x80; b < 0x100; ++b)
        codec.fromUnicode_.emplace_back(codec.toUnicode_[static_cast<std::size_t>(b)], static_cast<unsigned char>(b));
    std::sort(codec.fromUnicode_.begin(), codec.fromUnicode_.end());
    // Should a converter give one character to two bytes, the first byte
    // keeps it and the other gets a character of its own, so that every byte
    // still round-trips.
    for (std::size_t i = 1; i < codec.fromUnicode_.size(); ++i) {
        if (codec.fromUnicode_[i].first == codec.fromUnicode_[i - 1].first) {
            const unsigned char b = codec.fromUnicode_[i].second;
            const char16_t own = static_cast<char16_t>(kPrivateUseBase + b);
            codec.toUnicode_[b] = own;
            codec.fromUnicode_[i].first = own;
            std::sort(codec.fromUnicode_.begin(), codec.fromUnicode_.end());
            i = 0;
        }
    }

    // Every character of a code page lies in the Basic Multilingual Plane
    // (the stand-ins for undefined bytes included): one to three bytes each.
    for (std::size_t b = 0; b < 256; ++b) {
        const char16_t c = codec.toUnicode_[b];
        std::array<char, 4>& u = codec.utf8_[b];
        if (c < 0x80) {
            u = {static_cast<char>(c), 0, 0, 1};
        } else if (c < 0x800) {
            u = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0, 2};
        } else {
            u = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F)), 3};
        }
    }
    return codec;
}

const Codec& Codec::Windows1252() {
    static const Codec codec = *ByName(QStringLiteral("windows-1252"));
    return codec;
}

int Codec::ByteOf(char16_t ch) const {
    if (ch < 0x80)
        return ch;
    const auto it = std::lower_bound(fromUnicode_.begin(), fromUnicode_.end(), std::make_pair(ch, static_cast<unsigned char>(0)));
    if (it == fromUnicode_.end() || it->first != ch)
        return -1;
    return it->second;
}

QString Codec::ToUnicode(std::string_view bytes) const {
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* d = out.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        d[i] = QChar(toUnicode_[static_cast<unsigned char>(bytes[i])]);
    return out;
}

std::string Codec::ToUtf8(std::string_view bytes) const {
    std::string out;
    AppendUtf8(out, bytes);
    return out;
}

void Codec::AppendUtf8(std::string& out, std::string_view bytes) const {
    // Each byte's sequence is copied four bytes at a time, the last of them
    // overwritten by the next byte's or cut off at the end.
    const std::size_t start = out.size();
    out.resize(start + 3 * bytes.size() + 1);
    char* d = out.data() + start;
    for (const char b : bytes) {
        const std::array<char, 4>& u = utf8_[static_cast<unsigned char>(b)];
        std::memcpy(d, u.data(), 4);
        d += u[3];
    }
    out.resize(static_cast<std::size_t>(d - out.data()));
}

std::string Codec::FromUnicode(const QString& text) const {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        const int b = ByteOf(c.unicode());
        if (b >= 0)
            out.push_back(static_cast<char>(b));
    }
    return out;
}

bool Codec::Encode(const QString& text, std::string& out, QString* lacking) const {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    bool complete = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const int b = ByteOf(c.unicode());
        if (b >= 0) {
            bytes.push_back(static_cast<char>(b));
            continue;
        }
        complete = false;
        if (!lacking)
            break;
        // A character beyond the 16-bit range is listed whole.
        QString ch(c);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ch.append(text.at(++i));
        if (!lacking->contains(ch))
            lacking->append(ch);
    }
    if (complete)
        out = std::move(bytes);
    return complete;
}

QString Codec::Filter(const QString& text) const {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (ByteOf(c.unicode()) >= 0)
            out.append(c);
    return out;
}

QStringList AvailableNames() {
    static const QStringList names = [] {
        QStringList found;
        for (const QString& name : candidateNames())
            if (Codec::ByName(name))
                found << name;
        return found;
    }();
    return names;
}

namespace {
const Codec* g_current = nullptr;
}

const Codec& Current() { return g_current ? *g_current : Codec::Windows1252(); }

void SetCurrent(const Codec& codec) {
    // Kept for the whole run: views handed out by Current() stay valid.
    static std::vector<std::unique_ptr<Codec>> kept;
    for (const auto& k : kept) {
        if (k->Name() == codec.Name()) {
            g_current = k.get();
            return;
        }
    }
    kept.push_back(std::make_unique<Codec>(codec));
    g_current = kept.back().get();
}

QString ToUnicode(std::string_view bytes) { return Current().ToUnicode(bytes); }
int ByteOf(char16_t ch) { return Current().ByteOf(ch); }
std::string FromUnicode(const QString& text) { return Current().FromUnicode(text); }
QString Filter(const QString& text) { return Current().Filter(text); }

}  // namespace CodePage
