#include "table/FileAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

deffile_testing::WriteFn g_write = nullptr;

ssize_t doWrite(int fd, const void* buf, size_t count) {
    return g_write ? g_write(fd, buf, count) : ::write(fd, buf, count);
}

// Closes a descriptor on every path out.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

std::string parentDirOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the bytes really go: a symbolic link is followed to its target.
std::string resolveTarget(const std::string& fileName) {
    std::string target = fileName;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t len = ::readlink(target.c_str(), buf.data(), buf.size() - 1);
        if (len < 0)
            return target;
        std::string link(buf.data(), static_cast<std::size_t>(len));
        target = (!link.empty() && link[0] == '/') ? link : parentDirOf(target) + "/" + link;
    }
    throw FileErrorFromErrno(ELOOP, fileName);
}

}  // namespace

void deffile_testing::SetWriteFunction(WriteFn fn) { g_write = fn; }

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
    Fd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw FileErrorFromErrno(errno, fileName);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw FileErrorFromErrno(errno, fileName);
    if (S_ISDIR(st.st_mode))
        throw FileErrorFromErrno(EISDIR, fileName);
    FileBytes bytes;
    std::size_t capacity = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 1 << 16;
    bytes.data = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    for (;;) {
        if (bytes.size == capacity) {
            // The file grew while being read, or its size was unknown.
            const std::size_t bigger = capacity * 2;
            auto grown = std::make_unique_for_overwrite<unsigned char[]>(bigger);
            std::memcpy(grown.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(grown);
            capacity = bigger;
        }
        const ssize_t n = ::read(fd.get(), bytes.data.get() + bytes.size, capacity - bytes.size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileErrorFromErrno(errno, fileName);
        }
        if (n == 0)
            break;
        bytes.size += static_cast<std::size_t>(n);
    }
    (void)maxBytes;
    return bytes;
}

FileReplacement::FileReplacement(const std::string& fileName)
    : fileName_(fileName), target_(resolveTarget(fileName)) {
    // Refuse what cannot be written before anything is touched.
    struct stat old {};
    exists_ = ::stat(target_.c_str(), &old) == 0;
    if (exists_) {
        if (S_ISDIR(old.st_mode))
            throw FileErrorFromErrno(EISDIR, fileName);
        // A read-only file stays read-only, also for a user whom the system
        // would let write it anyway.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            throw FileErrorFromErrno(EACCES, fileName);
        Fd probe(::open(target_.c_str(), O_WRONLY | O_CLOEXEC));
        if (probe.get() < 0)
            throw FileErrorFromErrno(errno, fileName);
        mode_ = old.st_mode & 07777;
    } else if (errno != ENOENT) {
        throw FileErrorFromErrno(errno, fileName);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = 0666 & ~mask;
    }

    tmpPath_ = parentDirOf(target_) + "/." + baseNameOf(target_) + ".XXXXXX";
    fd_ = ::mkostemp(tmpPath_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        tmpPath_.clear();
        throw FileErrorFromErrno(errno, fileName);
    }
}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!tmpPath_.empty())
        ::unlink(tmpPath_.c_str());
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
    }
}

void FileReplacement::Commit() {
    if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0)
        throw FileErrorFromErrno(errno, fileName_);
    if (::fsync(fd_) != 0)
        throw FileErrorFromErrno(errno, fileName_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw FileErrorFromErrno(errno, fileName_);
    if (::rename(tmpPath_.c_str(), target_.c_str()) != 0)
        throw FileErrorFromErrno(errno, fileName_);
    tmpPath_.clear();
    // Make the rename itself durable; a failure here loses nothing.
    Fd dir(::open(parentDirOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}
