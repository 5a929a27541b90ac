// SPDX-License-Identifier: GPL-3.0-or-later
#include "table/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

deffile_testing::WriteFn g_write = nullptr;
deffile_testing::PwriteFn g_pwrite = nullptr;
deffile_testing::ReadFn g_read = nullptr;
bool g_unnamedTemporaries = true;

ssize_t doWrite(int fd, const void* buf, size_t count) {
    return g_write ? g_write(fd, buf, count) : ::write(fd, buf, count);
}

ssize_t doPwrite(int fd, const void* buf, size_t count, off_t at) {
    return g_pwrite ? g_pwrite(fd, buf, count, at) : ::pwrite(fd, buf, count, at);
}

ssize_t doRead(int fd, void* buf, size_t count) {
    return g_read ? g_read(fd, buf, count) : ::read(fd, buf, count);
}

// Closes a descriptor on every path out.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Temporaries that need a name are called ".darvel-save.<host>.<pid>.<6 letters>".
constexpr std::string_view kTemporaryPrefix = ".darvel-save.";
constexpr int kTemporaryLetters = 6;
constexpr std::string_view kTemporaryLetterSet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The copy of a hard-linked file's old content, kept while it is rewritten in
// place: "<name>.darvel-old", or "<name>.darvel-old.<n>" when that is taken.
constexpr std::string_view kOldContentSuffix = ".darvel-old";

std::string parentDirOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DefFileError notRegular() { return DefFileError("Not a regular file"); }

// A folder is refused as access denied (as ever); anything else but a
// regular file as what it is.
void refuseUnlessRegular(const struct stat& st, const std::string& fileName) {
    if (S_ISDIR(st.st_mode))
        throw FileErrorFromErrno(EISDIR, fileName);
    if (!S_ISREG(st.st_mode))
        throw notRegular();
}

DefFileError tooLarge(std::size_t maxBytes, std::uint64_t size) {
    constexpr std::size_t mb = std::size_t{1} << 20;
    const std::string limit =
        maxBytes % mb == 0 ? std::to_string(maxBytes / mb) + " MB" : std::to_string(maxBytes) + " bytes";
    return DefFileError("File too large (the limit is " + limit + ")", DefFileError::Cause::FileTooLarge, size);
}

std::string hostName() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0')
        return "localhost";
    std::string host(buf);
    for (char& c : host)
        if (c == '/')
            c = '_';
    return host;
}

std::string randomLetters() {
    unsigned char raw[kTemporaryLetters] = {};
    if (::getrandom(raw, sizeof raw, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof raw)) {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long x = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 20);
        for (unsigned char& r : raw) {
            x = x * 6364136223846793005UL + 1442695040888963407UL;
            r = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string out;
    for (unsigned char r : raw)
        out.push_back(kTemporaryLetterSet[r % kTemporaryLetterSet.size()]);
    return out;
}

std::string temporaryName() {
    return std::string(kTemporaryPrefix) + hostName() + "." + std::to_string(::getpid()) + "." + randomLetters();
}

// Whether a file is a temporary of exactly our naming whose writer is known to
// be dead: it ran on this host and no process of its number is left. Nothing
// else is ever removed: not by age (a user's own ".darvel-save.notes" stays),
// not another host's (its writer may be alive), and only the user's own files.
bool isStaleTemporary(std::string_view name, const struct stat& st, const std::string& host) {
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // <host>.<pid>.<letters>; the host name may hold dots itself.
    name.remove_prefix(kTemporaryPrefix.size());
    const auto lettersDot = name.rfind('.');
    if (lettersDot == std::string_view::npos || lettersDot == 0)
        return false;
    const std::string_view letters = name.substr(lettersDot + 1);
    if (letters.size() != kTemporaryLetters || letters.find_first_not_of(kTemporaryLetterSet) != std::string_view::npos)
        return false;
    const auto pidDot = name.rfind('.', lettersDot - 1);
    if (pidDot == std::string_view::npos || name.substr(0, pidDot) != host)
        return false;
    const std::string_view pidText = name.substr(pidDot + 1, lettersDot - pidDot - 1);
    if (pidText.empty() || pidText.size() > 9 || pidText.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(pidText)));
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

void removeStaleTemporaries(int dirFd) {
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;  // a folder that cannot be listed keeps what it holds
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    const std::string host = hostName();
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(kTemporaryPrefix))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && isStaleTemporary(name, st, host))
            stale.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : stale)
        ::unlinkat(dirFd, name.c_str(), 0);
}

// Where the bytes of a save go: the folder (open) and the name in it of the
// file the given name finally stands for, symbolic links followed. Working
// relative to the folder keeps every path we use as short as the target's own.
struct Place {
    Fd dir;
    std::string folder;  // for messages
    std::string base;
};

Place locate(const std::string& fileName) {
    Place place;
    std::string path = fileName;
    for (int hops = 0; hops < 40; ++hops) {
        const auto slash = path.find_last_of('/');
        const std::string dirPart = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        const bool relative = dirPart[0] != '/';
        const int from = relative && place.dir.get() >= 0 ? place.dir.get() : AT_FDCWD;
        Fd dir(::openat(from, dirPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0)  // a missing folder makes the name invalid, not the file missing
            throw FileErrorFromErrno(errno == ENOENT ? ENOTDIR : errno, fileName);
        place.folder = relative && !place.folder.empty() ? (dirPart == "." ? place.folder : place.folder + "/" + dirPart)
                                                         : dirPart;
        place.dir.reset(dir.release());
        if (base.empty() || base == "." || base == "..")
            throw FileErrorFromErrno(EISDIR, fileName);
        place.base = base;

        struct stat st {};
        if (::fstatat(place.dir.get(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return place;  // a new file
            throw FileErrorFromErrno(errno, fileName);
        }
        if (!S_ISLNK(st.st_mode))
            return place;
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t len = ::readlinkat(place.dir.get(), base.c_str(), buf.data(), buf.size() - 1);
        if (len <= 0)
            throw FileErrorFromErrno(len < 0 ? errno : ENOENT, fileName);
        path.assign(buf.data(), static_cast<std::size_t>(len));
    }
    throw FileErrorFromErrno(ELOOP, fileName);
}

std::string absoluteFolder(const std::string& folder) {
    if (!folder.empty() && folder[0] == '/')
        return folder;
    std::vector<char> cwd(PATH_MAX + 1);
    if (::getcwd(cwd.data(), cwd.size()) == nullptr)
        return folder;
    const std::string here(cwd.data());
    return folder == "." ? here : here + "/" + folder;
}

// Copies the extended attributes the system lets us copy; an attribute that
// may not be read or set is left behind rather than stopping the save.
void copyExtendedAttributes(int from, int to) {
    std::vector<char> names;
    for (;;) {
        const ssize_t len = ::flistxattr(from, nullptr, 0);
        if (len <= 0)
            return;
        names.resize(static_cast<std::size_t>(len));
        const ssize_t got = ::flistxattr(from, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return;
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        for (;;) {
            const ssize_t len = ::fgetxattr(from, name, nullptr, 0);
            if (len < 0)
                break;
            value.resize(static_cast<std::size_t>(len));
            const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
            if (got >= 0) {
                (void)::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
                break;
            }
            if (errno != ERANGE)
                break;
        }
    }
}

// Opens a new temporary in the folder: unnamed where the file system offers
// that, else under a name of our pattern, given back in `name`. Returns the
// descriptor, or -1 with errno set.
int openTemporary(int dirFd, mode_t mode, std::string& name) {
    name.clear();
    int fd = g_unnamedTemporaries ? ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode) : -1;
    if (fd < 0 && (!g_unnamedTemporaries || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // This file system has no unnamed temporaries.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            name = temporaryName();
            fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            name.clear();
    }
    return fd;
}

// Copies the first `size` bytes of one open file into another, from the start.
// Returns 0, or the errno of the read or write that failed (ENOSPC for a write
// that wrote nothing, EIO for a source that ended early).
int copyContent(int from, int to, off_t size) {
    std::vector<char> buf(std::size_t{1} << 20);
    for (off_t at = 0; at < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(size - at, static_cast<off_t>(buf.size())));
        const ssize_t got = ::pread(from, buf.data(), want, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = doPwrite(to, buf.data() + done, static_cast<std::size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return put < 0 ? errno : ENOSPC;
            done += put;
        }
        at += got;
    }
    return 0;
}

// The name of the copy of a file's old content: "<name>.darvel-old", then
// ".darvel-old.2" and on. A name too long to take the ending is shortened,
// never inside a UTF-8 character.
std::string oldContentName(const std::string& base, int attempt) {
    std::string suffix(kOldContentSuffix);
    if (attempt > 1) {
        suffix += '.';
        suffix += std::to_string(attempt);
    }
    std::size_t keep = base.size();
    if (keep + suffix.size() > NAME_MAX) {
        keep = NAME_MAX - suffix.size();
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
            --keep;
    }
    return base.substr(0, keep) + suffix;
}

void syncFolder(int dirFd) {
    Fd dir(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        (void)::fsync(dir.get());
}

}  // namespace

void deffile_testing::SetWriteFunction(WriteFn fn) { g_write = fn; }
void deffile_testing::SetPwriteFunction(PwriteFn fn) { g_pwrite = fn; }
void deffile_testing::SetReadFunction(ReadFn fn) { g_read = fn; }
void deffile_testing::SetUnnamedTemporaries(bool available) { g_unnamedTemporaries = available; }

DefFileError FileErrorFromErrno(int err, const std::string& path) {
    switch (err) {
    case ENOENT:
        // A missing folder on the path is an invalid name; a missing file is not found.
        if (!path.empty() && isDirectory(parentDirOf(path)))
            return DefFileError("File not found");
        return DefFileError("Invalid filename");
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return DefFileError("Invalid filename");
    case EMFILE:
    case ENFILE:
        return DefFileError("Too many open files");
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
        return DefFileError("File access denied");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DefFileError("Disk full");
    default:
        return DefFileError("I/O error " + std::to_string(err));
    }
}

FileBytes ReadWholeFile(const std::string& fileName, std::size_t maxBytes) {
    // Look before opening: opening a device may do something by itself (a tape
    // rewinds), and a FIFO would wait for a writer.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        throw FileErrorFromErrno(errno, fileName);
    refuseUnlessRegular(st, fileName);
    // The name may stand for something else by the time it is opened: open
    // without waiting, and judge what was opened.
    Fd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        throw FileErrorFromErrno(errno, fileName);
    if (::fstat(fd.get(), &st) != 0)
        throw FileErrorFromErrno(errno, fileName);
    refuseUnlessRegular(st, fileName);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        throw tooLarge(maxBytes, static_cast<std::uint64_t>(st.st_size));
    // Exactly the size the file had when opened: what is appended meanwhile is
    // not read, and a file cut short meanwhile is refused like any short file.
    FileBytes bytes;
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    bytes.data = std::make_unique_for_overwrite<unsigned char[]>(size > 0 ? size : 1);
    while (bytes.size < size) {
        const ssize_t n = doRead(fd.get(), bytes.data.get() + bytes.size, size - bytes.size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileErrorFromErrno(errno, fileName);
        }
        if (n == 0)
            throw DefFileError("Read beyond end of file", DefFileError::Cause::FileCutWhileRead, bytes.size);
        bytes.size += static_cast<std::size_t>(n);
    }
    return bytes;
}

FileReplacement::FileReplacement(const std::string& fileName) : fileName_(fileName) {
    Place place = locate(fileName);
    folder_ = place.folder;
    base_ = place.base;

    // Refuse what cannot be written before anything is touched. A FIFO, device
    // or socket is refused by what its name says, without opening it.
    Fd oldFile;
    struct stat old {};
    exists_ = ::fstatat(place.dir.get(), base_.c_str(), &old, 0) == 0;
    if (exists_) {
        refuseUnlessRegular(old, fileName);
        // A read-only file stays read-only, also for a user whom the system
        // would let write it anyway.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            throw FileErrorFromErrno(EACCES, fileName);
        // Read access too where it is given: a hard-linked file's old content
        // is copied aside before it is rewritten.
        constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
        Fd probe(::openat(place.dir.get(), base_.c_str(), O_RDWR | kFlags));
        if (probe.get() < 0 && errno == EACCES)
            probe.reset(::openat(place.dir.get(), base_.c_str(), O_WRONLY | kFlags));
        else
            oldReadable_ = probe.get() >= 0;
        if (probe.get() < 0)
            throw FileErrorFromErrno(errno, fileName);
        if (::fstat(probe.get(), &old) != 0)
            throw FileErrorFromErrno(errno, fileName);
        refuseUnlessRegular(old, fileName);
        mode_ = old.st_mode & 07777;
        owner_ = old.st_uid;
        group_ = old.st_gid;
        hardLinked_ = old.st_nlink > 1;
        // Without a copy of the old content, an interrupted rewrite could
        // leave no complete content at all.
        if (hardLinked_ && !oldReadable_)
            throw FileErrorFromErrno(EACCES, fileName);
        oldFile.reset(probe.release());
    } else if (errno != ENOENT) {
        throw FileErrorFromErrno(errno, fileName);
    }
    const int dir = place.dir.get();

    removeStaleTemporaries(dir);
    // A new file is created as any program creates one, 0666 less what the
    // umask or the folder's default ACL takes away; a replacement is made
    // private until it takes the old file's mode.
    const mode_t createMode = exists_ ? 0600 : 0666;
    fd_ = openTemporary(dir, createMode, tmpName_);
    if (fd_ < 0) {
        const int err = errno;
        // What stops the save is the folder: name it.
        if (err == EACCES || err == EPERM || err == EROFS)
            throw DefFileError("Folder \"" + absoluteFolder(folder_) + "\" cannot be written");
        throw FileErrorFromErrno(err, fileName);
    }
    // Only now does the destructor own them.
    dirFd_ = place.dir.release();
    oldFd_ = oldFile.release();
}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!tmpName_.empty())
        ::unlinkat(dirFd_, tmpName_.c_str(), 0);
    if (oldFd_ >= 0)
        ::close(oldFd_);
    if (dirFd_ >= 0)
        ::close(dirFd_);
}

void FileReplacement::Write(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = doWrite(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileErrorFromErrno(errno, fileName_);
        }
        if (n == 0)
            throw FileErrorFromErrno(ENOSPC, fileName_);
        p += n;
        left -= static_cast<std::size_t>(n);
        written_ += static_cast<std::size_t>(n);
    }
}

void FileReplacement::Commit() {
    if (hardLinked_) {
        copyIntoOldFile();
        return;
    }
    if (exists_) {
        // Owner and group where permitted: a user who may not give the file
        // away may still keep a group of theirs. Before the mode, which a
        // change of owner can clear bits of.
        if (::fchown(fd_, owner_, group_) != 0)
            (void)::fchown(fd_, static_cast<uid_t>(-1), group_);
    }
    // The replaced file's mode; a new file keeps the one it was created with.
    if (exists_ && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0)
        throw FileErrorFromErrno(errno, fileName_);
    if (oldFd_ >= 0)
        copyExtendedAttributes(oldFd_, fd_);
    if (::fsync(fd_) != 0)
        throw FileErrorFromErrno(errno, fileName_);
    if (tmpName_.empty())
        linkTemporary();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw FileErrorFromErrno(errno, fileName_);
    if (::renameat(dirFd_, tmpName_.c_str(), dirFd_, base_.c_str()) != 0)
        throw FileErrorFromErrno(errno, fileName_);
    tmpName_.clear();
    // Make the rename itself durable; a failure here loses nothing.
    syncFolder(dirFd_);
}

// Gives the unnamed temporary a name, the moment before it replaces the target.
void FileReplacement::linkTemporary() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName();
        int rc = ::linkat(AT_FDCWD, self.c_str(), dirFd_, name.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT)  // no /proc: a privileged process may still link it
            rc = ::linkat(fd_, "", dirFd_, name.c_str(), AT_EMPTY_PATH);
        if (rc == 0) {
            tmpName_ = std::move(name);
            return;
        }
        if (errno != EEXIST)
            throw FileErrorFromErrno(errno, fileName_);
    }
    throw FileErrorFromErrno(EEXIST, fileName_);
}

// Rewrites a hard-linked file in place, so that all its names see the new
// content. At no moment may a crash leave no complete content under a name:
//   1. the new content is complete and flushed in the temporary;
//   2. room for it is reserved in the file, so a full disk stops the save
//      before the old content is touched;
//   3. the old content is copied to a temporary, flushed, and only then named
//      "<name>.darvel-old" beside the file (and the folder flushed);
//   4. the file is rewritten and flushed;
//   5. the copy is removed.
// A crash in 1 to 3 leaves the file as it was (and at most a temporary of our
// pattern, which a later save removes); in 4, the file may be part old, part
// new, and the copy holds the old content whole; in 5, the file is new.
void FileReplacement::copyIntoOldFile() {
    if (::fsync(fd_) != 0)
        throw FileErrorFromErrno(errno, fileName_);
    const off_t size = static_cast<off_t>(written_);
    // Reserving keeps the file's size, so a reservation that fails changes nothing.
    if (size > 0 && ::fallocate(oldFd_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        throw FileErrorFromErrno(errno, fileName_);

    const std::string keptName = keepOldContent();
    int err = copyContent(fd_, oldFd_, size);
    if (err == 0 && ::ftruncate(oldFd_, size) != 0)
        err = errno;
    if (err == 0 && ::fsync(oldFd_) != 0)
        err = errno;
    if (err != 0) {
        // Put the old content back; where that fails too, the copy stays and
        // the message says where it is.
        Fd kept(::openat(dirFd_, keptName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        const bool restored = kept.get() >= 0 && ::fstat(kept.get(), &st) == 0 &&
                              copyContent(kept.get(), oldFd_, st.st_size) == 0 &&
                              ::ftruncate(oldFd_, st.st_size) == 0 && ::fsync(oldFd_) == 0;
        const std::string said = FileErrorFromErrno(err, fileName_).what();
        if (!restored)
            throw DefFileError(said + "; the old content is kept in \"" + absoluteFolder(folder_) + "/" + keptName +
                               "\"");
        ::unlinkat(dirFd_, keptName.c_str(), 0);
        syncFolder(dirFd_);
        throw DefFileError(said);
    }
    ::unlinkat(dirFd_, keptName.c_str(), 0);
    syncFolder(dirFd_);
    const int fd = oldFd_;
    oldFd_ = -1;
    if (::close(fd) != 0)
        throw FileErrorFromErrno(errno, fileName_);
}

// Copies the old content of the file aside, complete and flushed before it
// has a name the user sees; returns that name.
std::string FileReplacement::keepOldContent() {
    struct stat old {};
    if (::fstat(oldFd_, &old) != 0)
        throw FileErrorFromErrno(errno, fileName_);
    std::string tmpName;
    Fd copy(openTemporary(dirFd_, 0600, tmpName));
    if (copy.get() < 0)
        throw FileErrorFromErrno(errno, fileName_);
    // Until it has its own name, a named temporary goes when this does.
    struct RemoveUnlessKept {
        int dir;
        const std::string& name;
        ~RemoveUnlessKept() {
            if (!name.empty())
                ::unlinkat(dir, name.c_str(), 0);
        }
    } removeTemporary{dirFd_, tmpName};
    if (old.st_size > 0 && ::fallocate(copy.get(), 0, 0, old.st_size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        throw FileErrorFromErrno(errno, fileName_);
    if (const int err = copyContent(oldFd_, copy.get(), old.st_size); err != 0)
        throw FileErrorFromErrno(err, fileName_);
    if (::fsync(copy.get()) != 0)
        throw FileErrorFromErrno(errno, fileName_);

    // Named without replacing anything: an earlier copy may be the only one left.
    const std::string self = "/proc/self/fd/" + std::to_string(copy.get());
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string name = oldContentName(base_, attempt);
        int rc;
        if (tmpName.empty()) {
            rc = ::linkat(AT_FDCWD, self.c_str(), dirFd_, name.c_str(), AT_SYMLINK_FOLLOW);
            if (rc != 0 && errno == ENOENT)  // no /proc: a privileged process may still link it
                rc = ::linkat(copy.get(), "", dirFd_, name.c_str(), AT_EMPTY_PATH);
        } else {
            rc = ::renameat2(dirFd_, tmpName.c_str(), dirFd_, name.c_str(), RENAME_NOREPLACE);
            if (rc != 0 && errno == EINVAL) {  // a file system without it: a link never replaces either
                rc = ::linkat(dirFd_, tmpName.c_str(), dirFd_, name.c_str(), 0);
                if (rc == 0)
                    ::unlinkat(dirFd_, tmpName.c_str(), 0);
            }
            if (rc == 0)
                tmpName.clear();
        }
        if (rc == 0) {
            syncFolder(dirFd_);
            return name;
        }
        if (errno != EEXIST)
            throw FileErrorFromErrno(errno, fileName_);
    }
    throw FileErrorFromErrno(EEXIST, fileName_);
}
