// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutosaveStore.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "table/DefFile.h"
#include "table/FileAccess.h"
#include "table/ProgressDisplay.h"

namespace Autosave {
namespace {

// Raised whenever the side file's layout changes in a way an older program
// could not read; a side file of another format is not offered.
constexpr int kInfoFormat = 1;
// The part of the name that shows which file an autosave is of, for a person
// looking into the folder; the hash beside it is what tells files apart.
constexpr qsizetype kNameShown = 64;
constexpr qsizetype kHashShown = 16;
constexpr int kTokenLetters = 6;
const QString kTableSuffix = QStringLiteral(".def");
const QString kInfoSuffix = QStringLiteral(".json");
const QString kLockSuffix = QStringLiteral(".lock");

std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::string CanonicalOf(const std::string& fileName) {
    if (char* resolved = ::realpath(fileName.c_str(), nullptr)) {
        std::string out(resolved);
        std::free(resolved);
        return out;
    }
    if (!fileName.empty() && fileName.front() == '/')
        return fileName;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr)
        return fileName;
    return std::string(cwd) + '/' + fileName;
}

// The name a person recognises, kept to letters, digits and ". _ -".
QString ShownName(const QString& path) {
    QString name = QFileInfo(path).fileName().left(kNameShown);
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('_') &&
            c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("table") : name;
}

QString Token() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString token;
    for (int i = 0; i < kTokenLetters; ++i)
        token += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return token;
}

std::unique_ptr<QLockFile> NewLock(const QString& path) {
    auto lock = std::make_unique<QLockFile>(path);
    // A lock is stale only when its owner is gone, never by its age: a
    // program may run, and hold its autosave, for days.
    lock->setStaleLockTime(0);
    return lock;
}

void WriteWholeFile(const QString& path, const QByteArray& bytes) {
    FileReplacement out(Bytes(path));
    out.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    out.Commit();
}

}  // namespace

QString DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/DarvelEditor/autosave");
}

Origin OriginOf(const QString& path, const std::string& fileName) {
    Origin o;
    o.path = path;
    o.fileName = fileName.empty() ? Bytes(path) : fileName;
    o.canonical = CanonicalOf(o.fileName);
    struct stat st {};
    if (::stat(o.fileName.c_str(), &st) == 0) {
        o.size = static_cast<std::int64_t>(st.st_size);
        o.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return o;
}

DiskState CompareWithDisk(const Origin& origin) {
    const Origin now = OriginOf(origin.path, origin.fileName);
    if (now.size < 0)
        return DiskState::Missing;
    return now.size == origin.size && now.modifiedNs == origin.modifiedNs ? DiskState::Unchanged
                                                                         : DiskState::Changed;
}

QByteArray InfoToJson(const Info& info) {
    QJsonObject o;
    o[QStringLiteral("format")] = kInfoFormat;
    o[QStringLiteral("path")] = info.origin.path;
    o[QStringLiteral("fileName")] =
        QString::fromLatin1(QByteArray::fromStdString(info.origin.fileName).toBase64());
    o[QStringLiteral("canonical")] =
        QString::fromLatin1(QByteArray::fromStdString(info.origin.canonical).toBase64());
    // Kept as text: a JSON number need not hold 64 bits.
    o[QStringLiteral("size")] = QString::number(info.origin.size);
    o[QStringLiteral("modifiedNs")] = QString::number(info.origin.modifiedNs);
    o[QStringLiteral("codePage")] = info.codePage;
    o[QStringLiteral("written")] = info.written.toUTC().toString(Qt::ISODateWithMs);
    o[QStringLiteral("pid")] = QString::number(info.pid);
    o[QStringLiteral("strings")] = info.strings;
    return QJsonDocument(o).toJson();
}

std::optional<Info> InfoFromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toInt() != kInfoFormat)
        return std::nullopt;
    auto number = [&o](const char* key, std::int64_t& out) {
        bool ok = false;
        out = o.value(QLatin1String(key)).toString().toLongLong(&ok);
        return ok;
    };
    Info info;
    std::int64_t pid = 0;
    info.origin.path = o.value(QStringLiteral("path")).toString();
    info.origin.fileName =
        QByteArray::fromBase64(o.value(QStringLiteral("fileName")).toString().toLatin1()).toStdString();
    info.origin.canonical =
        QByteArray::fromBase64(o.value(QStringLiteral("canonical")).toString().toLatin1()).toStdString();
    info.codePage = o.value(QStringLiteral("codePage")).toString();
    info.written = QDateTime::fromString(o.value(QStringLiteral("written")).toString(), Qt::ISODateWithMs);
    info.strings = o.value(QStringLiteral("strings")).toInt();
    if (info.origin.path.isEmpty() || info.origin.fileName.empty() || info.origin.canonical.empty() ||
        !info.written.isValid() || !number("size", info.origin.size) ||
        !number("modifiedNs", info.origin.modifiedNs) || !number("pid", pid))
        return std::nullopt;
    info.pid = pid;
    return info;
}

AutosaveFile::AutosaveFile(QString stem, std::unique_ptr<QLockFile> lock)
    : stem_(std::move(stem)), lock_(std::move(lock)) {}

AutosaveFile::~AutosaveFile() = default;

QString AutosaveFile::TablePath() const { return stem_ + kTableSuffix; }
QString AutosaveFile::InfoPath() const { return stem_ + kInfoSuffix; }
QString AutosaveFile::LockPath() const { return stem_ + kLockSuffix; }

std::unique_ptr<AutosaveFile> AutosaveFile::Create(const QString& folder, const Origin& origin) {
    QDir dir(folder);
    if (!dir.exists()) {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("Folder \"" + Bytes(folder) + "\" cannot be made");
        // The autosaves hold the user's texts: for the user's eyes only.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(origin.canonical), QCryptographicHash::Sha1)
            .toHex()
            .left(kHashShown));
    const QString prefix = dir.absolutePath() + QLatin1Char('/') + ShownName(origin.path) + QLatin1Char('.') +
                           hash + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) +
                           QLatin1Char('-');
    // A name of its own: no other autosave, live or left over, has it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString stem = prefix + Token();
        if (QFile::exists(stem + kTableSuffix) || QFile::exists(stem + kInfoSuffix))
            continue;
        std::unique_ptr<QLockFile> lock = NewLock(stem + kLockSuffix);
        if (!lock->tryLock(0))
            continue;
        std::unique_ptr<AutosaveFile> file(new AutosaveFile(stem, std::move(lock)));
        file->info_.origin = origin;
        file->info_.pid = QCoreApplication::applicationPid();
        return file;
    }
    throw std::runtime_error("No autosave can be made in \"" + Bytes(folder) + "\"");
}

std::vector<std::unique_ptr<AutosaveFile>> AutosaveFile::ClaimLeftovers(const QString& folder,
                                                                         const std::optional<std::string>& canonical) {
    std::vector<std::unique_ptr<AutosaveFile>> out;
    const QDir dir(folder);
    if (!dir.exists())
        return out;
    std::set<QString> stems;
    for (const QString& suffix : {kTableSuffix, kInfoSuffix, kLockSuffix})
        for (const QString& name : dir.entryList({QLatin1Char('*') + suffix}, QDir::Files))
            stems.insert(dir.absoluteFilePath(name.chopped(suffix.size())));
    for (const QString& stem : stems) {
        std::unique_ptr<QLockFile> lock = NewLock(stem + kLockSuffix);
        // Held: by a program that runs, this one included.
        if (!lock->tryLock(0))
            continue;
        std::unique_ptr<AutosaveFile> file(new AutosaveFile(stem, std::move(lock)));
        QFile side(file->InfoPath());
        std::optional<Info> info;
        if (side.open(QIODevice::ReadOnly))
            info = InfoFromJson(side.read(1 << 20));
        if (!info || !QFileInfo(file->TablePath()).isFile()) {
            file->Remove();
            continue;
        }
        if (canonical && info->origin.canonical != *canonical) {
            file->Release();
            continue;
        }
        file->info_ = std::move(*info);
        out.push_back(std::move(file));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a->Details().written > b->Details().written;
    });
    return out;
}

void AutosaveFile::Write(const TStringTable& table, const QString& codePage) {
    // The side file first: a table is never on disk without the side file
    // that says where it belongs (a leftover without one cannot be offered
    // and is tidied away). Cut short between the two, the side file of a
    // later write names a moment a little after the table it sits beside.
    // A table the writer refuses (too large) is refused before either.
    (void)DefFileSize(table);
    info_.codePage = codePage;
    info_.written = QDateTime::currentDateTimeUtc();
    info_.strings = table.StringCount();
    WriteWholeFile(InfoPath(), InfoToJson(info_));
    NullProgressDisplay quiet;
    SaveToFile(Bytes(TablePath()), table, quiet);
}

void AutosaveFile::Remove() {
    // The side file first: without it, what is left is never offered.
    QFile::remove(InfoPath());
    QFile::remove(TablePath());
    Release();
}

void AutosaveFile::Release() {
    if (lock_)
        lock_->unlock();
}

}  // namespace Autosave
