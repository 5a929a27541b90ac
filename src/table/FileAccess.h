// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

// The file system side of reading and writing def files (and the other files
// the programs write): which files may be read or replaced, how much is read,
// and how a file is replaced so that a failure never leaves it half-written.
// No knowledge of the def format here.
//
// Only regular files are read or replaced. Anything else (a FIFO, a device, a
// socket, also behind a symbolic link) is refused at once, before it is opened
// where that can be told from its name, and never waited on.

// A failed file operation. what() is the text the user sees:
// "File not found", "Invalid filename", "Too many open files",
// "File access denied", "Read beyond end of file", "Disk full", "I/O error %d",
// "Not a regular file" (a FIFO, device or socket),
// "File too large (the limit is %d MB)",
// "Folder \"%s\" cannot be written" (a folder where a new file or the
// replacement of an existing one cannot be created), or, when a hard-linked
// file's rewrite failed and its old content could not be put back,
// "<reason>; the old content is kept in \"%s\"".
//
// Beside the text, an error may carry its cause: several faults of a def file
// share one text ("Read beyond end of file"), and a test or a closer look
// (darvel-def check) needs to know which one it was, at which row and where.
class DefFileError : public std::runtime_error {
public:
    enum class Cause {
        Unspecified,        // the text says all there is
        HeaderCutShort,     // the file ends inside its 8-byte header; offset: the file's size
        IndexCutShort,      // the index runs past the end; row: the first entry missing,
                            // offset: where it would begin
        TextOffsetPastEnd,  // an entry's text position is at or past the end; row, offset: that position
        TextWithoutEnd,     // a text runs to the end without its 0x00; row, offset: where it begins
        FileCutWhileRead,   // the file got shorter while it was read; offset: the bytes read
        TooManyStrings,     // a count over 65,535; offset: the count
        FileTooLarge,       // over the reader's size limit; offset: the size
        TextsTooLarge,      // the texts, each entry counted, pass the limit; row: the entry that passed it
        SaveTooLarge,       // a table whose file would pass the reader's limit; offset: that file's size
    };

    using std::runtime_error::runtime_error;
    DefFileError(const std::string& what, Cause cause, std::uint64_t offset = 0, int row = 0)
        : std::runtime_error(what), cause_(cause), offset_(offset), row_(row) {}

    Cause cause() const { return cause_; }
    std::uint64_t offset() const { return offset_; }
    int row() const { return row_; }  // from 1; 0 when no row is concerned

private:
    Cause cause_ = Cause::Unspecified;
    std::uint64_t offset_ = 0;
    int row_ = 0;
};

// The user-facing error for an operating system error number. `path` is the
// file concerned, used to tell a missing file from a missing folder.
DefFileError FileErrorFromErrno(int err, const std::string& path);

// The whole content of a file, read once.
struct FileBytes {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
};

// Reads the named file whole: exactly the size it had when it was opened, so a
// file that grows meanwhile is read up to that size, and one that shrinks
// meanwhile fails with "Read beyond end of file". Throws DefFileError when it
// cannot be read, is not a regular file, or is larger than maxBytes (refused
// before anything is allocated).
FileBytes ReadWholeFile(const std::string& fileName, std::size_t maxBytes);

// Replaces (or creates) the named file: the bytes are written to a temporary
// beside the target, flushed to disk, and only Commit() puts them in the
// target's place. Until then the old file is untouched; a replacement that is
// destroyed without Commit() (any failure) leaves no temporary behind, and
// where the file system offers temporaries without a name, neither does a
// process killed midway. A symbolic link is followed to the file it names.
// The constructor refuses, before anything is written, a target that cannot be
// replaced.
//
// The replaced file keeps its permissions, and where the system permits, its
// owner, group and extended attributes. A new file is created with 0666, less
// what the umask or the folder's default ACL takes away. A file with more than
// one hard link is not replaced but rewritten in place, so that every name
// keeps seeing the file: once the new content is safely on disk in the
// temporary and room for it is reserved, a complete, flushed copy of the old
// content is named "<name>.darvel-old" beside the file (".darvel-old.2" and on
// when that is taken), the file is rewritten and flushed, and the copy is
// removed. A crash during the rewrite leaves that copy; an I/O error during it
// puts the old content back, or says where the copy is.
//
// Where a temporary must have a name, it is
// ".darvel-save.<host>.<pid>.<6 letters>" (short whatever the target's name is,
// so any name that opens can be saved). Such a temporary whose writer is known
// to have died (on this host, no process of that number left) is removed by the
// next replacement in that folder; nothing else is, whatever its age.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& fileName);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void Write(std::string_view bytes);
    void Commit();

private:
    void linkTemporary();
    void copyIntoOldFile();
    std::string keepOldContent();

    std::string fileName_;  // as given, for messages
    std::string folder_;    // the target's folder, for messages
    std::string base_;      // the target's name in that folder (links followed)
    int dirFd_ = -1;        // the target's folder
    int oldFd_ = -1;        // the replaced file, open for writing, while it exists
    bool oldReadable_ = false;  // ... and for reading
    int fd_ = -1;           // the temporary
    std::string tmpName_;   // the temporary's name in the folder while it has one
    bool exists_ = false;
    unsigned mode_ = 0;     // the replaced file's permissions
    uid_t owner_ = 0;
    gid_t group_ = 0;
    bool hardLinked_ = false;
    std::size_t written_ = 0;
};

namespace deffile_testing {
// Replaces write(2) inside FileReplacement, to provoke failures such as a full disk.
using WriteFn = ssize_t (*)(int fd, const void* buf, size_t count);
void SetWriteFunction(WriteFn fn);  // nullptr restores write(2)

// Replaces pwrite(2) inside FileReplacement (the copies of a hard-linked
// file's rewrite), to stop or fail it at any point.
using PwriteFn = ssize_t (*)(int fd, const void* buf, size_t count, off_t offset);
void SetPwriteFunction(PwriteFn fn);  // nullptr restores pwrite(2)

// Replaces read(2) inside ReadWholeFile, to change a file while it is read.
using ReadFn = ssize_t (*)(int fd, void* buf, size_t count);
void SetReadFunction(ReadFn fn);  // nullptr restores read(2)

// Makes FileReplacement act as on a file system without unnamed temporaries.
void SetUnnamedTemporaries(bool available);
}  // namespace deffile_testing
