#pragma once

#include <cstddef>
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

// A failed file operation. what() is the text the user sees:
// "File not found", "Invalid filename", "Too many open files",
// "File access denied", "Read beyond end of file", "Disk full", "I/O error %d",
// or a refusal of a file that is not one we read or replace.
class DefFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user-facing error for an operating system error number. `path` is the
// file concerned, used to tell a missing file from a missing folder.
DefFileError FileErrorFromErrno(int err, const std::string& path);

// The whole content of a file, read once.
struct FileBytes {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
};

// Reads the named file whole. Throws DefFileError when it cannot be read or is
// larger than maxBytes.
FileBytes ReadWholeFile(const std::string& fileName, std::size_t maxBytes);

// Replaces (or creates) the named file: the bytes are written to a temporary
// beside the target, flushed to disk, and only Commit() puts them in the
// target's place. Until then the old file is untouched; a replacement that is
// destroyed without Commit() (any failure) leaves no temporary behind. A
// symbolic link is followed to the file it names. The constructor refuses,
// before anything is written, a target that cannot be replaced.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& fileName);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void Write(std::string_view bytes);
    void Commit();

private:
    std::string fileName_;  // as given, for messages
    std::string target_;    // where the bytes go (links followed)
    std::string tmpPath_;   // the temporary's name while it has one
    int fd_ = -1;
    bool exists_ = false;
    unsigned mode_ = 0;     // the replaced file's permissions, or a new file's
};

namespace deffile_testing {
// Replaces write(2) inside FileReplacement, to provoke failures such as a full disk.
using WriteFn = ssize_t (*)(int fd, const void* buf, size_t count);
void SetWriteFunction(WriteFn fn);  // nullptr restores write(2)
}  // namespace deffile_testing
