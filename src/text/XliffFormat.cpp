// SPDX-License-Identifier: GPL-3.0-or-later
#include "XliffFormat.h"

#include <algorithm>
#include <unordered_set>

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "table/FileAccess.h"

namespace XliffFormat {
namespace {

bool needsEscape(char16_t c) { return c >= 0x01 && c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Length of an "&#xH...;" sequence at i (0 when there is none).
qsizetype hexReferenceAt(const QString& text, qsizetype i) {
    // Needs room for "&#x" and at least one more character, then one to seven hex digits and a
    // closing ';'. For "&#x1b;" at i the digits end at i+5, which holds ';', so the length is 6.
    if (i + 4 > text.size() || text.at(i) != u'&' || text.at(i + 1) != u'#' || text.at(i + 2) != u'x')
        return 0;
    const auto isHex = [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    qsizetype j = i + 3;
    while (j < text.size() && j - i < 10 && isHex(text.at(j).unicode()))
        ++j;
    if (j == i + 3 || j >= text.size() || text.at(j) != u';')
        return 0;
    return j + 1 - i;
}

QString toQString(std::string_view bytes, const CodePage::Codec& codec) { return codec.ToUnicode(bytes); }

// Text content whose carriage returns survive a reader's line-end handling:
// each one goes out as the character reference "&#13;".
void writeText(QXmlStreamWriter& xml, const QString& text) {
    qsizetype start = 0;
    // XML readers turn a literal carriage return, alone or before a line feed, into a line feed,
    // but not one given as a character reference, so each CR is written as "&#13;" between the
    // stretches around it. For "a\r\nb" the output is "a", "&#13;", then "\nb".
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', start)) {
        xml.writeCharacters(text.mid(start, cr - start));
        xml.writeEntityReference(QStringLiteral("#13"));
        start = cr + 1;
    }
    xml.writeCharacters(text.mid(start));
}

}  // namespace

QString EscapeControls(const QString& text) {
    // Text with no escapable control and no '&' is returned as it is.
    const auto plain = [](QChar c) { return !needsEscape(c.unicode()) && c != u'&'; };
    if (std::all_of(text.begin(), text.end(), plain))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (needsEscape(c)) {
            // Lower-case hex without leading zeros, exactly as translate-toolkit
            // writes and reads it.
            out += QLatin1String("&#x") + QString::number(static_cast<int>(c), 16) + QLatin1Char(';');
        } else if (c == u'&' && hexReferenceAt(text, i) > 0) {
            out += QLatin1String("&#x26;");
        } else {
            out.append(QChar(c));
        }
    }
    return out;
}

QString UnescapeControls(const QString& text) {
    if (!text.contains(QLatin1String("&#x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = hexReferenceAt(text, i);
        if (n > 0) {
            bool ok = false;
            // The digits lie between the three-character "&#x" and the closing ';', hence n - 4 of
            // them.
            const uint value = text.mid(i + 3, n - 4).toUInt(&ok, 16);
            // Only what EscapeControls writes is decoded: the escaped controls and 0x26. Anything
            // else, such as "&#x41;", stays literal text; the 0x100 bound keeps a value like
            // 0x1001b from passing as 0x1b after the cast to char16_t.
            if (ok && (needsEscape(static_cast<char16_t>(value)) || value == 0x26) && value < 0x100) {
                out.append(QChar(static_cast<char16_t>(value)));
                // Skips the rest of the reference; the loop's increment steps past its ';'.
                i += n - 1;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

namespace {

// The document up to the open body element.
void startDocument(QXmlStreamWriter& xml, const WriteOptions& options) {
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("xliff"));
    xml.writeDefaultNamespace(QStringLiteral("urn:oasis:names:tc:xliff:document:1.2"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.2"));
    xml.writeStartElement(QStringLiteral("file"));
    // Without a file name given the original attribute reads "texts.def"; target-language is
    // written only when one is given.
    xml.writeAttribute(QStringLiteral("original"),
                       QString::fromStdString(options.original.empty() ? std::string("texts.def") : options.original));
    xml.writeAttribute(QStringLiteral("source-language"), QString::fromStdString(options.sourceLanguage));
    if (!options.targetLanguage.empty())
        xml.writeAttribute(QStringLiteral("target-language"), QString::fromStdString(options.targetLanguage));
    xml.writeAttribute(QStringLiteral("datatype"), QStringLiteral("plaintext"));
    xml.writeStartElement(QStringLiteral("header"));
    xml.writeStartElement(QStringLiteral("tool"));
    xml.writeAttribute(QStringLiteral("tool-id"), QStringLiteral("darvel-def"));
    xml.writeAttribute(QStringLiteral("tool-name"), QStringLiteral("darvel-def"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("body"));
}

void startUnit(QXmlStreamWriter& xml, const QString& key) {
    xml.writeStartElement(QStringLiteral("trans-unit"));
    // The key goes into both id and resname, and xml:space asks readers to keep the text's
    // whitespace as it is.
    xml.writeAttribute(QStringLiteral("id"), key);
    xml.writeAttribute(QStringLiteral("resname"), key);
    xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
}

void writeTextElement(QXmlStreamWriter& xml, const QString& name, std::string_view bytes,
                      const CodePage::Codec& codec) {
    xml.writeStartElement(name);
    // Decoded through the code page first, then controls escaped, then carriage returns written as
    // references.
    writeText(xml, EscapeControls(toQString(bytes, codec)));
    xml.writeEndElement();
}

void writeEndOfFileNote(QXmlStreamWriter& xml, std::string_view text) {
    if (text == Exchange::kEndOfFile)
        xml.writeTextElement(QStringLiteral("note"),
                             QStringLiteral("Must stay \"EndOfFile!\": the import never replaces it."));
}

// The state of a translation taken from a def file. It is the text that
// ships, not a draft waiting for review: XLIFF 1.2's "final" (the
// terminating state), where "translated" only says someone has translated it
// and "signed-off" that a reviewer approved a change. The unit is approved.
QString shippedState() { return QStringLiteral("final"); }

std::string bytesOf(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

}  // namespace

std::string Write(const TStringTable& table, const std::vector<std::optional<std::string>>* translations,
                  const CodePage::Codec& codec, const WriteOptions& options) {
    QByteArray bytes;
    // An estimate of the output size, to spare reallocations.
    bytes.reserve(table.StringCount() * 200 + 1024);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    startDocument(xml, options);

    const std::vector<std::string> keys = Exchange::KeysOf(table);
    for (int row = 1; row < table.RowCount(); ++row) {
        // keys holds one key per string, read at row - 1.
        const QString key = QString::fromStdString(keys[static_cast<std::size_t>(row - 1)]);
        const std::string_view text = table.Cells(TStringTable::ColText, row);
        startUnit(xml, key);
        // Without a translations vector only sources are written; a nullopt entry gives a unit
        // with neither target nor approved attribute.
        const std::optional<std::string>* translation =
            translations ? &(*translations)[static_cast<std::size_t>(row - 1)] : nullptr;
        // The approved attribute has to follow the start tag before any child is written, which is
        // why it is decided here ahead of the source.
        if (translation && *translation)
            xml.writeAttribute(QStringLiteral("approved"), QStringLiteral("yes"));
        writeTextElement(xml, QStringLiteral("source"), text, codec);
        if (translation && *translation) {
            xml.writeStartElement(QStringLiteral("target"));
            xml.writeAttribute(QStringLiteral("state"), shippedState());
            writeText(xml, EscapeControls(toQString(**translation, codec)));
            xml.writeEndElement();
        }
        writeEndOfFileNote(xml, text);
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return bytesOf(bytes);
}

std::string WriteUpdate(const TStringTable& newOriginal, const std::vector<Update::Entry>& entries,
                        const CodePage::Codec& codec, const WriteOptions& options) {
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(entries.size()) * 300 + 1024);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    startDocument(xml, options);

    const std::vector<std::string> keys = Exchange::KeysOf(newOriginal);
    for (const Update::Entry& entry : entries) {
        const std::string_view text = newOriginal.Cells(TStringTable::ColText, entry.row);
        startUnit(xml, QString::fromStdString(keys[static_cast<std::size_t>(entry.row - 1)]));
        // "EndOfFile!" and kept strings go out as final, approved translations of the current
        // text; every other status gets approved="no".
        const bool translated = text == Exchange::kEndOfFile || entry.status == Update::Status::Kept;
        xml.writeAttribute(QStringLiteral("approved"), translated ? QStringLiteral("yes") : QStringLiteral("no"));
        writeTextElement(xml, QStringLiteral("source"), text, codec);
        if (translated) {
            xml.writeStartElement(QStringLiteral("target"));
            xml.writeAttribute(QStringLiteral("state"), shippedState());
            writeText(xml, EscapeControls(toQString(entry.current, codec)));
            xml.writeEndElement();
        } else if (entry.status == Update::Status::Changed) {
            // The target is what the def file holds, so that importing the
            // unit unreviewed changes nothing; the old translation is offered
            // beside it as an alternative.
            xml.writeStartElement(QStringLiteral("target"));
            xml.writeAttribute(QStringLiteral("state"), QStringLiteral("needs-review-translation"));
            writeText(xml, EscapeControls(toQString(entry.current, codec)));
            xml.writeEndElement();
            // EntriesFor sets previousOriginal on every Changed entry, so this dereference relies
            // on the entries coming from it.
            xml.writeTextElement(QStringLiteral("note"),
                                 QStringLiteral("The original changed; it was: ") +
                                     EscapeControls(toQString(*entry.previousOriginal, codec)));
            // The old source and target pair is offered only when the old translation exists.
            if (entry.previousTranslation) {
                xml.writeStartElement(QStringLiteral("alt-trans"));
                writeTextElement(xml, QStringLiteral("source"), *entry.previousOriginal, codec);
                writeTextElement(xml, QStringLiteral("target"), *entry.previousTranslation, codec);
                xml.writeEndElement();
            }
        } else {
            // New and untranslated strings get an empty target whose state says which; Read takes
            // an empty target as untranslated.
            xml.writeEmptyElement(QStringLiteral("target"));
            xml.writeAttribute(QStringLiteral("state"), entry.status == Update::Status::New
                                                            ? QStringLiteral("new")
                                                            : QStringLiteral("needs-translation"));
        }
        writeEndOfFileNote(xml, text);
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return bytesOf(bytes);
}

namespace {

// The text of an element, inline elements included: the content of wrapping
// elements (g, mrk, sub) and the native code of placeholders (ph, bpt, ept,
// it); empty placeholders (x, bx, ex) add nothing. Leaves the reader on the
// element's end.
QString readInlineText(QXmlStreamReader& xml) {
    QString text;
    // depth counts inline elements opened inside; an end tag at depth 0 is the element's own,
    // where reading stops. Text at every depth is joined, so "<g>a</g>b" gives "ab".
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Characters) {
            text += xml.text();
        } else if (token == QXmlStreamReader::StartElement) {
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 0)
                break;
            --depth;
        }
    }
    return text;
}

}  // namespace

std::vector<Exchange::Unit> Read(const std::string& fileName) {
    // The whole file is read with kMaxTranslationFileBytes passed as the limit.
    const FileBytes file = ReadWholeFile(fileName, Exchange::kMaxTranslationFileBytes);
    return ReadBytes(std::string_view(reinterpret_cast<const char*>(file.data.get()), file.size));
}

std::vector<Exchange::Unit> ReadBytes(std::string_view bytes) {
    // Read through a device, so that the reader decodes the bytes a piece at
    // a time instead of holding the whole document as UTF-16 beside them.
    QBuffer device;
    // fromRawData does not copy, so bytes must stay alive while the device is read, which holds
    // within this function.
    device.setData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&device);
    std::vector<Exchange::Unit> units;
    // Keys already taken, so a second unit with the same key is rejected.
    std::unordered_set<std::string> seen;
    bool sawRoot = false;

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // A document type may declare entities, whose text (or, for an
        // external one, whose absence) would pass for a translation; no XLIFF
        // file needs one.
        if (token == QXmlStreamReader::DTD)
            throw Exchange::FormatError("line " + std::to_string(xml.lineNumber()) +
                                        ": a DOCTYPE declaration, which an XLIFF file does not need, is not read");
        if (token != QXmlStreamReader::StartElement)
            continue;
        // The first start element must be xliff; any later element that is not a trans-unit is
        // passed over while its children are still read, so units are found inside file, body and
        // any group.
        if (!sawRoot) {
            sawRoot = true;
            if (xml.name() != QLatin1String("xliff"))
                throw Exchange::FormatError("not an XLIFF file (the root element is <" +
                                            xml.name().toString().toStdString() + ">)");
            continue;
        }
        if (xml.name() != QLatin1String("trans-unit"))
            continue;

        // The line of the unit's start tag, taken before its children move the reader on.
        const int line = static_cast<int>(xml.lineNumber());
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString id = attributes.value(QLatin1String("id")).toString();
        const QString resname = attributes.value(QLatin1String("resname")).toString();
        // A gettext domain header unit is read through but yields no unit.
        const bool header = attributes.value(QLatin1String("restype")) == QLatin1String("x-gettext-domain-header");
        QString reference;
        QString target;
        bool hasTarget = false;
        // The unit's own children; alternatives and anything else are passed over.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("target")) {
                target = readInlineText(xml);
                hasTarget = true;
            } else if (xml.name() == QLatin1String("context-group") &&
                       xml.attributes().value(QLatin1String("name")) == QLatin1String("po-reference")) {
                // Only the first sourcefile context is kept; the rest of the group is skipped.
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("context") && reference.isEmpty() &&
                        xml.attributes().value(QLatin1String("context-type")) == QLatin1String("sourcefile"))
                        reference = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    else
                        xml.skipCurrentElement();
                }
            } else {
                xml.skipCurrentElement();
            }
        }
        // On a parse error the loop ends and the error is thrown after it.
        if (xml.hasError())
            break;
        if (header)
            continue;

        Exchange::Unit unit;
        unit.line = line;
        // resname wins, then the po-reference, then id: a unit with id="42" and resname="Hello"
        // gets the key "Hello".
        const QString key = !resname.isEmpty() ? resname : !reference.isEmpty() ? reference : id;
        if (key.isEmpty())
            throw Exchange::FormatError("line " + std::to_string(line) + ": a trans-unit without id");
        unit.key = key.toStdString();
        if (!seen.insert(unit.key).second)
            throw Exchange::FormatError("line " + std::to_string(line) + ": a second trans-unit for " + unit.key);
        // An empty or missing target counts as untranslated, matching the empty targets
        // WriteUpdate writes for new and untranslated strings.
        unit.translated = hasTarget && !target.isEmpty();
        if (unit.translated)
            unit.text = UnescapeControls(target);
        units.push_back(std::move(unit));
    }
    if (xml.hasError())
        throw Exchange::FormatError("line " + std::to_string(xml.lineNumber()) + ": " +
                                    xml.errorString().toStdString());
    // A document without any element has no root and is refused.
    if (!sawRoot)
        throw Exchange::FormatError("not an XLIFF file (no root element)");
    return units;
}

}  // namespace XliffFormat
