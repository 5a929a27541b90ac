// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

class QLockFile;
class TStringTable;

// The autosave files: copies of a table with changes not yet saved, kept in
// the user's data folder so that a crash or a power cut loses at most the
// last moments of work. The file a table came from is never touched here.
//
// Each autosave is three files in one folder, named for the file it came
// from and for the program that wrote it:
//   <name>.<hash of the file's canonical path>.<pid>-<token>.def   the table,
//       exactly as Save as would write it (through the same atomic writer)
//   ....json   where it came from, its size and time then, the code page,
//       when it was written
//   ....lock   held (QLockFile) for as long as the program that writes it runs
// A program keeps its own autosaves; another running program never offers
// them. Once the lock's owner is gone (ended, crashed, killed) the autosave
// is a leftover that the next program offers back.
namespace Autosave {

// The folder of the autosaves: "DarvelEditor/autosave" in the user's data
// folder (QStandardPaths::GenericDataLocation, $XDG_DATA_HOME or
// ~/.local/share).
QString DefaultFolder();

// The file a table came from, as it was when the table was read from it (or
// saved into it).
struct Origin {
    QString path;           // as the window shows it
    std::string fileName;   // its own bytes, by which it is opened
    std::string canonical;  // its canonical path (links resolved): which file it is
    std::int64_t size = -1;  // -1: it could not be looked at
    std::int64_t modifiedNs = 0;  // nanoseconds since the epoch
};

// Looks at the file now. A file that cannot be looked at has size -1, and its
// canonical path is its absolute path.
Origin OriginOf(const QString& path, const std::string& fileName);

enum class DiskState { Unchanged, Changed, Missing };
// Whether the file still has the size and time it had then.
DiskState CompareWithDisk(const Origin& origin);

// What an autosave's side file says.
struct Info {
    Origin origin;
    QString codePage;
    QDateTime written;  // UTC
    qint64 pid = 0;
    int strings = 0;
};

// One autosave, held by this program (its lock is ours until Release or
// Remove, or until the object goes).
class AutosaveFile {
public:
    ~AutosaveFile();
    AutosaveFile(const AutosaveFile&) = delete;
    AutosaveFile& operator=(const AutosaveFile&) = delete;

    // A new autosave of a table from origin, in folder (made when missing),
    // under a name no other program uses. Nothing is written yet. Throws a
    // std::runtime_error when the folder or the lock cannot be made.
    static std::unique_ptr<AutosaveFile> Create(const QString& folder, const Origin& origin);

    // The autosaves in folder that no running program holds, now held by
    // this one, the newest first: every one, or those of the file whose
    // canonical path is given. One whose table or side file is missing or
    // unreadable (a write cut short at its very first time) is removed.
    static std::vector<std::unique_ptr<AutosaveFile>> ClaimLeftovers(
        const QString& folder, const std::optional<std::string>& canonical = std::nullopt);

    // Writes the side file, then the table, each replacing the old one only
    // once it is complete on disk. Throws the writer's error.
    void Write(const TStringTable& table, const QString& codePage);
    // Removes the table, the side file and the lock.
    void Remove();
    // Lets the lock go; the files stay for a later run.
    void Release();

    const Info& Details() const { return info_; }
    // The folder and name without extension; the three files' paths.
    const QString& Stem() const { return stem_; }
    QString TablePath() const;
    QString InfoPath() const;
    QString LockPath() const;

private:
    AutosaveFile(QString stem, std::unique_ptr<QLockFile> lock);

    QString stem_;
    std::unique_ptr<QLockFile> lock_;
    Info info_;
};

// The side file's content, and back (nullopt for anything that is not one).
QByteArray InfoToJson(const Info& info);
std::optional<Info> InfoFromJson(const QByteArray& json);

}  // namespace Autosave
