// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "table/DefFile.h"
#include "table/FileAccess.h"

namespace {

// Each odd file must be dealt with without growing the process by more than
// 64 MB. Its time is not measured (the bench does that): the only clock here
// tells a hang (a FIFO opened for reading waits for ever) from an answer. The
// calls take microseconds, so a minute cannot be reached by a slow machine,
// a sanitizer or a parallel run, only by a call that waits.
constexpr long kMaxGrowthKb = 64 * 1024;
constexpr auto kAnswerLimit = std::chrono::seconds(60);

// A field of kB from /proc/<pid>/status ("VmHWM", "VmRSS"), or -1.
long statusKb(const std::string& pid, const char* field) {
    std::ifstream status("/proc/" + pid + "/status");
    const std::string key = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

long peakResidentKb() { return statusKb("self", "VmHWM"); }

struct Outcome {
    bool answered = false;  // within kAnswerLimit
    std::string said;       // what the call returned, or its error text
    long grownKb = 0;       // how much the peak resident memory grew
    std::chrono::microseconds took{0};  // how long the call itself ran, for the message

    bool inBounds() const { return answered && grownKb < kMaxGrowthKb; }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << (o.answered ? "answered" : "no answer") << " in " << o.took.count() << " us, grew by " << o.grownKb
              << " kB: " << o.said;
}

// Runs `call` in a child process, so that a call that hangs can be killed and
// the memory it takes is measured on its own. A child whose memory runs away
// is killed early too, so that a fault here cannot starve the machine.
Outcome runBounded(const std::function<std::string()>& call) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {false, "pipe failed", 0};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const long before = peakResidentKb();
        const auto start = std::chrono::steady_clock::now();
        std::string said;
        try {
            said = call();
        } catch (const std::exception& e) {
            said = e.what();
        }
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        const std::string answer =
            std::to_string(peakResidentKb() - before) + " " + std::to_string(took.count()) + "\n" + said;
        for (std::size_t at = 0; at < answer.size();) {
            const ssize_t n = ::write(pipeFds[1], answer.data() + at, answer.size() - at);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Outcome out;
    std::string got;
    bool ended = false;
    bool runaway = false;
    const std::string childPid = std::to_string(child);
    const long baseKb = statusKb("self", "VmRSS");
    const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    while (!ended && !runaway) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd{pipeFds[0], POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(std::min<long>(left.count(), 10))) == 0) {
            runaway = statusKb(childPid, "VmRSS") > baseKb + 4 * kMaxGrowthKb;
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ended = true;
        else
            got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (runaway)
        return {false, "killed: memory ran away", 4 * kMaxGrowthKb};
    const auto newline = got.find('\n');
    if (!ended)
        return {false, "no answer within the limit", 0};
    if (newline == std::string::npos)
        return {false, "the child ended without an answer", 0};
    out.answered = true;
    char* afterGrowth = nullptr;
    out.grownKb = std::strtol(got.c_str(), &afterGrowth, 10);
    out.took = std::chrono::microseconds(std::strtoll(afterGrowth, nullptr, 10));
    out.said = got.substr(newline + 1);
    return out;
}

std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return std::move(all).str();
}

std::string readWhole(const std::string& p, std::size_t maxBytes) {
    const FileBytes bytes = ReadWholeFile(p, maxBytes);
    return std::string(reinterpret_cast<const char*>(bytes.data.get()), bytes.size);
}

void replaceWith(const std::string& p, const std::string& bytes) {
    FileReplacement out(p);
    out.Write(bytes);
    out.Commit();
}

// A socket bound at `p`, left in place when this returns.
bool makeSocket(const std::string& p) {
    sockaddr_un addr{};
    if (p.size() >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool ok = s >= 0 && ::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (s >= 0)
        ::close(s);
    return ok;
}

constexpr std::size_t kMB = std::size_t{1} << 20;

int openDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr)
            ++n;
        ::closedir(d);
    }
    return n;
}

class FileAccessTest : public ::testing::Test {
public:
    void SetUp() override {
        char tmpl[] = "/tmp/darvel-fileaccess.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        deffile_testing::SetWriteFunction(nullptr);
        deffile_testing::SetReadFunction(nullptr);
        deffile_testing::SetUnnamedTemporaries(true);
        for (const std::string& d : immutable)
            setImmutable(d, false);
        std::string cmd = "chmod -R u+w '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    std::vector<std::string> entries(const std::string& folder = "") const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir((folder.empty() ? dir : folder).c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool setImmutable(const std::string& p, bool on) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::string dir;
    std::vector<std::string> immutable;
};

// ---- Reading ---------------------------------------------------------------

TEST_F(FileAccessTest, OddFilesAreRefusedAtOnceWithoutMemory) {
    const std::string atCap(kMB, 'c');
    struct Case {
        const char* what;
        std::function<std::string()> make;  // returns the name to read
        std::size_t maxBytes;
        std::string want;
    };
    const Case cases[] = {
        {"FIFO", [&] { ::mkfifo(path("fifo.def").c_str(), 0644); return path("fifo.def"); }, 256 * kMB,
         "Not a regular file"},
        {"symlink to a FIFO",
         [&] {
             ::mkfifo(path("fifo2").c_str(), 0644);
             ::symlink("fifo2", path("fifo-link.def").c_str());
             return path("fifo-link.def");
         },
         256 * kMB, "Not a regular file"},
        {"symlink to /dev/zero", [&] { ::symlink("/dev/zero", path("zero.def").c_str()); return path("zero.def"); },
         256 * kMB, "Not a regular file"},
        {"symlink to /dev/urandom",
         [&] { ::symlink("/dev/urandom", path("urandom.def").c_str()); return path("urandom.def"); }, 256 * kMB,
         "Not a regular file"},
        {"device itself", [] { return std::string("/dev/zero"); }, 256 * kMB, "Not a regular file"},
        {"socket", [&] { makeSocket(path("sock.def")); return path("sock.def"); }, 256 * kMB, "Not a regular file"},
        {"folder", [&] { ::mkdir(path("folder.def").c_str(), 0755); return path("folder.def"); }, 256 * kMB,
         "File access denied"},
        {"symlink to a folder",
         [&] {
             ::mkdir(path("folder2").c_str(), 0755);
             ::symlink("folder2", path("folder-link.def").c_str());
             return path("folder-link.def");
         },
         256 * kMB, "File access denied"},
        {"sparse 4 GB file",
         [&] {
             const int fd = ::open(path("sparse.def").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
             const int rc = ::ftruncate(fd, off_t{4} << 30);
             ::close(fd);
             return rc == 0 ? path("sparse.def") : std::string("ftruncate failed");
         },
         256 * kMB, "File too large (the limit is 256 MB)"},
        {"one byte over the cap", [&] { return write("over.def", atCap + "c"); }, kMB,
         "File too large (the limit is 1 MB)"},
        {"exactly at the cap", [&] { return write("at.def", atCap); }, kMB, "read 1048576 bytes"},
        {"empty file", [&] { return write("empty.def", ""); }, kMB, "read 0 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = c.make();
        const Outcome o = runBounded([&] { return "read " + std::to_string(readWhole(p, c.maxBytes).size()) + " bytes"; });
        EXPECT_TRUE(o.inBounds()) << o;
        EXPECT_EQ(o.said, c.want);
    }
}

TEST_F(FileAccessTest, OpenAndImportRefuseOddFilesAndKeepTheTable) {
    ::mkfifo(path("fifo.def").c_str(), 0644);
    ::symlink("/dev/zero", path("zero.def").c_str());
    ::symlink("/dev/urandom", path("urandom.def").c_str());
    const char* names[] = {"fifo.def", "zero.def", "urandom.def"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const Outcome o = runBounded([&] {
            TStringTable table(3);
            table.SetCells(3, 2, "kept");
            NullProgressDisplay progress;
            std::string said;
            try {
                LoadDefFile(path(name), table, progress);
                said = "loaded";
            } catch (const std::exception& e) {
                said = e.what();
            }
            return said + " / rows " + std::to_string(table.RowCount()) + " / " + std::string(table.Cells(3, 2));
        });
        EXPECT_TRUE(o.inBounds()) << o;
        EXPECT_EQ(o.said, "Not a regular file / rows 3 / kept");
    }
}

// The file being read changes under the reader: the first read(2) first
// appends to it or cuts it short.
std::string g_changingFile;
bool g_grow = true;
ssize_t changingRead(int fd, void* buf, size_t count) {
    if (!g_changingFile.empty()) {
        if (g_grow)
            std::ofstream(g_changingFile, std::ios::binary | std::ios::app) << std::string(kMB, 'g');
        else
            (void)::truncate(g_changingFile.c_str(), 100);
        g_changingFile.clear();
    }
    return ::read(fd, buf, count);
}

TEST_F(FileAccessTest, FileChangingWhileReadIsReadAsItWasWhenOpened) {
    const std::string original(300000, 'o');
    struct Case {
        const char* what;
        bool grow;
        std::string want;
    };
    const Case cases[] = {
        {"grows while read: read up to its size when opened", true, "read 300000 bytes as they were"},
        {"shrinks while read: refused as cut short", false, "Read beyond end of file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = write("changing.def", original);
        g_changingFile = p;
        g_grow = c.grow;
        deffile_testing::SetReadFunction(changingRead);
        std::string got;
        try {
            const std::string bytes = readWhole(p, 64 * kMB);
            got = "read " + std::to_string(bytes.size()) + " bytes" + (bytes == original ? " as they were" : "");
        } catch (const DefFileError& e) {
            got = e.what();
            // Told apart from a def file that is itself too short.
            EXPECT_EQ(e.cause(), DefFileError::Cause::FileCutWhileRead);
            EXPECT_LT(e.offset(), original.size());
        }
        deffile_testing::SetReadFunction(nullptr);
        EXPECT_TRUE(g_changingFile.empty()) << "the file was never read";
        EXPECT_EQ(got, c.want);
    }
}

// ---- Replacing -------------------------------------------------------------

struct OddTarget {
    const char* what;
    const char* name;
    const char* want;
};

// Saving over each odd target, directly and through SaveToFile, is refused at
// once and leaves the target and the folder as they were.
void ExpectSavesRefused(FileAccessTest& test, const std::vector<OddTarget>& cases);

TEST_F(FileAccessTest, SaveRefusesWhatIsNotARegularFileAndLeavesItAlone) {
    ASSERT_EQ(::mkfifo(path("fifo.def").c_str(), 0666), 0);
    ASSERT_TRUE(makeSocket(path("sock.def")));
    ASSERT_EQ(::symlink("fifo.def", path("to-fifo.def").c_str()), 0);
    ASSERT_EQ(::mkdir(path("folder.def").c_str(), 0755), 0);
    ExpectSavesRefused(*this, {
                                  {"FIFO", "fifo.def", "Not a regular file"},
                                  {"symlink to a FIFO", "to-fifo.def", "Not a regular file"},
                                  {"socket", "sock.def", "Not a regular file"},
                                  {"folder", "folder.def", "File access denied"},
                              });
}

TEST_F(FileAccessTest, SaveRefusesADeviceAndLeavesItAlone) {
    // Device nodes of our own making: a test must never risk /dev itself.
    if (::mknod(path("null.def").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node takes a privilege this machine does not give: " << std::strerror(errno);
    ASSERT_EQ(::symlink("null.def", path("to-null.def").c_str()), 0);
    ExpectSavesRefused(*this, {
                                  {"device", "null.def", "Not a regular file"},
                                  {"symlink to a device", "to-null.def", "Not a regular file"},
                              });
}

void ExpectSavesRefused(FileAccessTest& test, const std::vector<OddTarget>& cases) {
    auto path = [&](const std::string& name) { return test.path(name); };
    const std::vector<std::string> before = test.entries();
    for (const OddTarget& c : cases) {
        SCOPED_TRACE(c.what);
        struct stat was {};
        ASSERT_EQ(::stat(path(c.name).c_str(), &was), 0);
        const Outcome viaReplacement = runBounded([&] {
            replaceWith(path(c.name), "bytes");
            return std::string("saved");
        });
        const Outcome viaSave = runBounded([&] {
            NullProgressDisplay progress;
            SaveToFile(path(c.name), TStringTable(), progress);
            return std::string("saved");
        });
        for (const Outcome& o : {viaReplacement, viaSave}) {
            EXPECT_TRUE(o.inBounds()) << o;
            EXPECT_EQ(o.said, c.want);
        }
        struct stat now {};
        ASSERT_EQ(::stat(path(c.name).c_str(), &now), 0);
        EXPECT_EQ(now.st_mode & S_IFMT, was.st_mode & S_IFMT);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(test.entries(), before);
    }
}

TEST_F(FileAccessTest, AnyNameThatOpensAlsoSaves) {
    // A path as long as a path may be: folders of 200 bytes down to 4,095 bytes.
    std::string deep = dir;
    while (deep.size() + 1 + 200 + 1 + 9 < PATH_MAX - 1) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    const std::string deepName = std::string(PATH_MAX - 1 - deep.size() - 1 - 4, 'n') + ".def";
    struct Case {
        std::string what;
        std::string folder;
        std::string name;
    };
    std::vector<Case> cases;
    for (std::size_t len : {248u, 250u, 254u, 255u})
        cases.push_back({"name of " + std::to_string(len) + " bytes", dir, std::string(len - 4, 'x') + ".def"});
    cases.push_back({"path of " + std::to_string(deep.size() + 1 + deepName.size()) + " bytes", deep, deepName});
    for (const bool unnamed : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + (unnamed ? "" : ", named temporary"));
            const std::string p = c.folder + "/" + c.name;
            std::ofstream(p, std::ios::binary) << "old";
            ASSERT_EQ(readWhole(p, kMB), "old");
            deffile_testing::SetUnnamedTemporaries(unnamed);
            try {
                replaceWith(p, "new bytes");
            } catch (const DefFileError& e) {
                ADD_FAILURE() << e.what();
            }
            deffile_testing::SetUnnamedTemporaries(true);
            EXPECT_EQ(readFile(p), "new bytes");
            const std::vector<std::string> left = entries(c.folder);
            EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n[0] == '.'; }), 0);
            ::unlink(p.c_str());
        }
    }
}

// The save's writer stops inside write(2): it tells the test through this
// descriptor, then waits to be killed.
int g_stoppedWriterSignal = -1;
ssize_t stoppingWrite(int fd, const void* buf, size_t count) {
    const ssize_t n = ::write(fd, buf, count / 2);
    (void)!::write(g_stoppedWriterSignal, "w", 1);
    for (;;)
        ::pause();
    return n;
}

TEST_F(FileAccessTest, SaveKilledMidwayLeavesNoTemporaryBehind) {
    struct Case {
        const char* what;
        bool unnamed;
        bool cleanAtOnce;  // nothing left even before the next save in the folder
    };
    const Case cases[] = {
        {"unnamed temporary: nothing to leave", true, true},
        {"named temporary: the next save removes it", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = write("keep.def", "old content");
        int sig[2];
        ASSERT_EQ(::pipe(sig), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(sig[0]);
            g_stoppedWriterSignal = sig[1];
            deffile_testing::SetUnnamedTemporaries(c.unnamed);
            deffile_testing::SetWriteFunction(stoppingWrite);
            try {
                replaceWith(p, std::string(8 * kMB, 'n'));
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(sig[1]);
        pollfd pfd{sig[0], POLLIN, 0};
        const bool stopped =
            ::poll(&pfd, 1, static_cast<int>(std::chrono::milliseconds(kAnswerLimit).count())) == 1;
        ::close(sig[0]);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ASSERT_TRUE(stopped) << "the save never reached write(2)";

        EXPECT_EQ(readFile(p), "old content");
        if (c.cleanAtOnce)
            EXPECT_EQ(entries(), std::vector<std::string>{"keep.def"});
        else
            EXPECT_EQ(entries().size(), 2u) << "the named temporary should outlive its killed writer";
        deffile_testing::SetUnnamedTemporaries(c.unnamed);
        replaceWith(p, "new content");
        deffile_testing::SetUnnamedTemporaries(true);
        EXPECT_EQ(readFile(p), "new content");
        EXPECT_EQ(entries(), std::vector<std::string>{"keep.def"});
    }
}

TEST_F(FileAccessTest, OnlyStaleTemporariesOfOurOwnNamingAreRemoved) {
    char hostBuf[256] = {};
    ASSERT_EQ(::gethostname(hostBuf, sizeof hostBuf - 1), 0);
    const std::string host = hostBuf[0] ? hostBuf : "localhost";
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string deadPid = std::to_string(dead);
    const std::string livePid = std::to_string(::getpid());
    struct Case {
        const char* what;
        std::string name;
        long ageSeconds;
        bool removed;
    };
    // Only a temporary of exactly our naming whose writer is known to be dead
    // goes; age alone never removes anything.
    const Case cases[] = {
        {"writer died on this host", ".darvel-save." + host + "." + deadPid + ".aB3dE6", 0, true},
        {"writer died on this host, a day ago", ".darvel-save." + host + "." + deadPid + ".zZ09Aa", 86400, true},
        {"writer still running", ".darvel-save." + host + "." + livePid + ".aB3dE7", 0, false},
        {"writer running, untouched for an hour", ".darvel-save." + host + "." + livePid + ".aB3dE8", 3600, false},
        {"another host's, fresh", ".darvel-save.elsewhere.example." + deadPid + ".aB3dE9", 0, false},
        {"another host's, untouched for an hour", ".darvel-save.elsewhere." + deadPid + ".aB3dEA", 3600, false},
        {"not our naming, old", ".keep.def.aB3dEB", 3600, false},
        {"a user's notes, touched an hour ago", ".darvel-save.notes", 3600, false},
        {"our prefix but no pid, fresh", ".darvel-save.whatever", 0, false},
        {"five letters", ".darvel-save." + host + "." + deadPid + ".aB3dE", 3600, false},
        {"seven letters", ".darvel-save." + host + "." + deadPid + ".aB3dE6x", 3600, false},
        {"a letter outside our set", ".darvel-save." + host + "." + deadPid + ".aB3-E6", 3600, false},
        {"something after the letters", ".darvel-save." + host + "." + deadPid + ".aB3dE6.bak", 3600, false},
        {"our copy of a hard-linked file's old content", "keep.def.darvel-old", 86400, false},
    };
    for (const Case& c : cases) {
        write(c.name, "debris");
        const timespec times[2] = {{::time(nullptr) - c.ageSeconds, 0}, {::time(nullptr) - c.ageSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path(c.name).c_str(), times, 0), 0);
    }
    write("keep.def", "old");
    replaceWith(path("keep.def"), "new");
    const std::vector<std::string> left = entries();
    for (const Case& c : cases)
        EXPECT_EQ(std::find(left.begin(), left.end(), c.name) == left.end(), c.removed) << c.what;
    EXPECT_EQ(readFile(path("keep.def")), "new");
}

TEST_F(FileAccessTest, SaveKeepsOwnerGroupAndMode) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user takes root";
    const std::string p = write("theirs.def", "old");
    ASSERT_EQ(::chown(p.c_str(), 12345, 23456), 0);
    // Set-group-ID on a group-executable file: a change of owner clears it,
    // so the mode must be set after the owner.
    ASSERT_EQ(::chmod(p.c_str(), 02750), 0);
    replaceWith(p, "new");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
    EXPECT_EQ(st.st_mode & 07777, 02750u);
    EXPECT_EQ(readFile(p), "new");
}

TEST_F(FileAccessTest, SaveKeepsExtendedAttributes) {
    const std::string p = write("tagged.def", "old");
    const std::string value = "kept across saves";
    if (::setxattr(p.c_str(), "user.darvel.note", value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "this file system refuses user extended attributes: " << std::strerror(errno);
    ASSERT_EQ(::setxattr(p.c_str(), "user.darvel.empty", "", 0, 0), 0);
    replaceWith(p, "new");
    char buf[64] = {};
    const ssize_t n = ::getxattr(p.c_str(), "user.darvel.note", buf, sizeof buf);
    ASSERT_GE(n, 0) << std::strerror(errno);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), value);
    EXPECT_EQ(::getxattr(p.c_str(), "user.darvel.empty", buf, sizeof buf), 0);
    EXPECT_EQ(readFile(p), "new");
}

ssize_t fullDiskWrite(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

TEST_F(FileAccessTest, SaveKeepsHardLinks) {
    struct Case {
        const char* what;
        const char* savedThrough;
        std::string content;
    };
    const Case cases[] = {
        {"longer content, saved through the first name", "a.def", std::string(3 * kMB + 7, 'L')},
        {"shorter content, saved through the second name", "b.def", "short"},
        {"saved through a symlink to the second name", "sym.def", "via the link"},
        {"emptied", "a.def", ""},
    };
    const std::string a = write("a.def", "original content of the linked file");
    ASSERT_EQ(::chmod(a.c_str(), 0604), 0);
    ASSERT_EQ(::link(a.c_str(), path("b.def").c_str()), 0);
    ASSERT_EQ(::symlink("b.def", path("sym.def").c_str()), 0);
    struct stat was {};
    ASSERT_EQ(::stat(a.c_str(), &was), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        replaceWith(path(c.savedThrough), c.content);
        EXPECT_EQ(readFile(a), c.content);
        EXPECT_EQ(readFile(path("b.def")), c.content);
        struct stat now {};
        ASSERT_EQ(::stat(path("b.def").c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_nlink, 2u);
        EXPECT_EQ(now.st_mode & 07777, 0604u);
        EXPECT_EQ(entries(), (std::vector<std::string>{"a.def", "b.def", "sym.def"}));
    }

    // The old content is only overwritten once the new one is complete.
    replaceWith(a, "before the full disk");
    deffile_testing::SetWriteFunction(fullDiskWrite);
    std::string said = "saved";
    try {
        replaceWith(path("b.def"), "never written");
    } catch (const DefFileError& e) {
        said = e.what();
    }
    deffile_testing::SetWriteFunction(nullptr);
    EXPECT_EQ(said, "Disk full");
    EXPECT_EQ(readFile(a), "before the full disk");
    EXPECT_EQ(readFile(path("b.def")), "before the full disk");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.def", "b.def", "sym.def"}));
}

// The rewrite of a hard-linked file stops inside a pwrite(2), having written
// half of it, tells the test, and waits to be killed.
int g_pwritesBeforeStop = 0;
ssize_t stoppingPwrite(int fd, const void* buf, size_t count, off_t at) {
    if (g_pwritesBeforeStop-- > 0)
        return ::pwrite(fd, buf, count, at);
    const ssize_t n = ::pwrite(fd, buf, count / 2, at);
    (void)!::write(g_stoppedWriterSignal, "w", 1);
    for (;;)
        ::pause();
    return n;
}

TEST_F(FileAccessTest, HardLinkedSaveKilledAnywhereLeavesACompleteCopy) {
    // 2.5 MB of old content, 3.5 MB of new: the copy aside takes 3 writes of
    // up to 1 MB, the rewrite 4. The save is killed inside each write in turn,
    // then let run to its end. At every point, the file holds the old content
    // or the new whole, or a copy beside it holds the old content whole.
    const std::string oldContent(5 * kMB / 2 + 11, 'o');
    const std::string newContent(7 * kMB / 2 + 5, 'n');
    const std::string copyName = "b.def.darvel-old";
    for (const bool unnamed : {true, false}) {
        int killedMidRewrite = 0;
        bool finished = false;
        for (int stopAt = 0; !finished && stopAt < 20; ++stopAt) {
            SCOPED_TRACE("killed in write " + std::to_string(stopAt + 1) + (unnamed ? "" : ", named temporaries"));
            for (const std::string& name : entries())
                ::unlink(path(name).c_str());
            const std::string a = write("a.def", oldContent);
            ASSERT_EQ(::link(a.c_str(), path("b.def").c_str()), 0);
            int sig[2];
            ASSERT_EQ(::pipe(sig), 0);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(sig[0]);
                g_stoppedWriterSignal = sig[1];
                g_pwritesBeforeStop = stopAt;
                deffile_testing::SetUnnamedTemporaries(unnamed);
                deffile_testing::SetPwriteFunction(stoppingPwrite);
                try {
                    replaceWith(path("b.def"), newContent);
                } catch (...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            ::close(sig[1]);
            pollfd pfd{sig[0], POLLIN, 0};
            char got = 0;
            const bool answered =
                ::poll(&pfd, 1, static_cast<int>(std::chrono::milliseconds(kAnswerLimit).count())) == 1;
            const bool stopped = answered && ::read(sig[0], &got, 1) == 1;
            ::close(sig[0]);
            if (!answered || stopped)
                ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(answered) << "the save neither stopped nor ended";
            if (!stopped) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed";
                finished = true;
            }

            struct stat sa {}, sb {};
            ASSERT_EQ(::stat(a.c_str(), &sa), 0);
            ASSERT_EQ(::stat(path("b.def").c_str(), &sb), 0);
            EXPECT_EQ(sa.st_ino, sb.st_ino);
            EXPECT_EQ(sa.st_nlink, 2u);
            const std::string now = readFile(a);
            const std::vector<std::string> left = entries();
            const bool copyKept = std::find(left.begin(), left.end(), copyName) != left.end();
            if (copyKept) {
                EXPECT_EQ(readFile(path(copyName)), oldContent) << "the copy beside the file is not the old content";
            }
            if (finished) {
                EXPECT_EQ(now, newContent);
                EXPECT_EQ(left, (std::vector<std::string>{"a.def", "b.def"}));
            } else if (now != oldContent && now != newContent) {
                EXPECT_TRUE(copyKept) << "half rewritten, and no complete copy under any name";
                ++killedMidRewrite;
            }
            // Nothing else is left but a temporary of our naming, which a
            // later save removes since its writer is dead.
            for (const std::string& name : left) {
                if (name != "a.def" && name != "b.def" && name != copyName) {
                    EXPECT_TRUE(!unnamed && name.rfind(".darvel-save.", 0) == 0) << name;
                }
            }
            if (!unnamed && !finished) {
                replaceWith(path("other.def"), "x");
                for (const std::string& name : entries())
                    EXPECT_NE(name.rfind(".darvel-save.", 0), 0u) << name;
            }
        }
        EXPECT_TRUE(finished);
        EXPECT_EQ(killedMidRewrite, 4) << "every write of the rewrite was interrupted once";
    }
}

TEST_F(FileAccessTest, AnEarlierCopyOfOldContentIsNeverReplaced) {
    // A copy left by an earlier crash may be the only one of its content.
    const std::string a = write("a.def", "old");
    ASSERT_EQ(::link(a.c_str(), path("b.def").c_str()), 0);
    write("a.def.darvel-old", "from an earlier crash");
    write("a.def.darvel-old.2", "from another");
    g_pwritesBeforeStop = 1;  // the copy aside, then stop inside the rewrite
    int sig[2];
    ASSERT_EQ(::pipe(sig), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(sig[0]);
        g_stoppedWriterSignal = sig[1];
        deffile_testing::SetPwriteFunction(stoppingPwrite);
        replaceWith(a, "new content");
        ::_exit(0);
    }
    ::close(sig[1]);
    char got = 0;
    pollfd pfd{sig[0], POLLIN, 0};
    const bool stopped = ::poll(&pfd, 1, static_cast<int>(std::chrono::milliseconds(kAnswerLimit).count())) == 1 &&
                         ::read(sig[0], &got, 1) == 1;
    ::close(sig[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(readFile(path("a.def.darvel-old")), "from an earlier crash");
    EXPECT_EQ(readFile(path("a.def.darvel-old.2")), "from another");
    EXPECT_EQ(readFile(path("a.def.darvel-old.3")), "old");
}

// pwrite(2) that fails with EIO from a given call on, a given number of times.
int g_pwritesBeforeFailure = 0;
int g_pwriteFailures = 0;
ssize_t failingPwrite(int fd, const void* buf, size_t count, off_t at) {
    if (g_pwritesBeforeFailure-- > 0 || g_pwriteFailures-- <= 0)
        return ::pwrite(fd, buf, count, at);
    errno = EIO;
    return -1;
}

TEST_F(FileAccessTest, HardLinkedSaveThatFailsPutsTheOldContentBackOrSaysWhereItIs) {
    const std::string oldContent(5 * kMB / 2, 'o');
    const std::string newContent(7 * kMB / 2, 'n');
    // Shortened to take its ending, never inside a character.
    // A name of 255 bytes, "x" and 125 "é", where the copy's ending would cut
    // the name inside an "é" (byte 244 is the second of one).
    std::string longName = "x";
    for (int k = 0; k < 125; ++k)
        longName += "\xC3\xA9";
    longName += ".def";
    ASSERT_EQ(longName.size(), 255u);
    ASSERT_EQ(static_cast<unsigned char>(longName[244]), 0xA9);
    const std::string longCopy = longName.substr(0, 243) + ".darvel-old";
    struct Case {
        const char* what;
        std::string name;
        int before;    // pwrites that succeed first
        int failures;  // then as many that fail
        std::string want;
        std::string copyLeft;  // "" for none
    };
    const Case cases[] = {
        {"copying aside fails: nothing touched", "b.def", 1, 1, "I/O error 5", ""},
        {"the rewrite fails: the old content is put back", "b.def", 4, 1, "I/O error 5", ""},
        {"putting it back fails too: the copy is named", "b.def", 4, 1000,
         "I/O error 5; the old content is kept in \"" + dir + "/b.def.darvel-old\"", "b.def.darvel-old"},
        {"a long name: its copy's name is shortened", longName, 4, 1000,
         "I/O error 5; the old content is kept in \"" + dir + "/" + longCopy + "\"", longCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : entries())
            ::unlink(path(name).c_str());
        const std::string a = write("a.def", oldContent);
        ASSERT_EQ(::link(a.c_str(), path(c.name).c_str()), 0);
        g_pwritesBeforeFailure = c.before;
        g_pwriteFailures = c.failures;
        deffile_testing::SetPwriteFunction(failingPwrite);
        std::string said = "saved";
        try {
            replaceWith(path(c.name), newContent);
        } catch (const DefFileError& e) {
            said = e.what();
        }
        deffile_testing::SetPwriteFunction(nullptr);
        std::vector<std::string> want = {"a.def", c.name};
        if (!c.copyLeft.empty()) {
            want.push_back(c.copyLeft);
            EXPECT_EQ(readFile(path(c.copyLeft)), oldContent);
        } else {
            EXPECT_EQ(readFile(a), oldContent);
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(entries(), want);
        EXPECT_EQ(said, c.want);
    }
}

TEST_F(FileAccessTest, AHardLinkedFileThatCannotBeReadIsNotRewritten) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const std::string a = write("a.def", "old");
    ASSERT_EQ(::link(a.c_str(), path("b.def").c_str()), 0);
    ASSERT_EQ(::chmod(a.c_str(), 0200), 0);
    std::string said = "saved";
    try {
        replaceWith(a, "new");
    } catch (const DefFileError& e) {
        said = e.what();
    }
    EXPECT_EQ(said, "File access denied");
    ASSERT_EQ(::chmod(a.c_str(), 0600), 0);
    EXPECT_EQ(readFile(a), "old");
}

// A default ACL of the three base entries, in the kernel's xattr layout.
bool setDefaultAcl(const std::string& folder, unsigned user, unsigned group, unsigned other) {
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    struct {
        std::uint32_t version = 2;
        Entry entries[3];
    } acl;
    acl.entries[0] = {0x01, static_cast<std::uint16_t>(user), 0xFFFFFFFFu};    // owner
    acl.entries[1] = {0x04, static_cast<std::uint16_t>(group), 0xFFFFFFFFu};   // owning group
    acl.entries[2] = {0x20, static_cast<std::uint16_t>(other), 0xFFFFFFFFu};   // others
    return ::setxattr(folder.c_str(), "system.posix_acl_default", &acl, sizeof acl, 0) == 0;
}

TEST_F(FileAccessTest, ANewFileTakesTheModeTheUmaskOrTheFolderGives) {
    struct Case {
        const char* what;
        mode_t umask;
        bool aclFolder;  // in a folder whose default ACL gives rw-rw-r--
        mode_t want;
    };
    const Case cases[] = {
        {"umask 022", 022, false, 0644},
        {"umask 027", 027, false, 0640},
        {"umask 0", 0, false, 0666},
        {"umask 077 in a folder whose default ACL gives rw-rw-r--", 077, true, 0664},
    };
    ASSERT_EQ(::mkdir(path("acl").c_str(), 0755), 0);
    const bool haveAcl = setDefaultAcl(path("acl"), 6, 6, 4);
    for (const bool unnamed : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unnamed ? "" : ", named temporary"));
            if (c.aclFolder && !haveAcl) {
                ADD_FAILURE() << "this file system refuses default ACLs: " << std::strerror(errno);
                continue;
            }
            const std::string p = c.aclFolder ? path("acl/new.def") : path("new.def");
            ::unlink(p.c_str());
            deffile_testing::SetUnnamedTemporaries(unnamed);
            const mode_t old = ::umask(c.umask);
            replaceWith(p, "new");
            ::umask(old);
            struct stat st {};
            ASSERT_EQ(::stat(p.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.want);
            // Replacing it keeps that mode, whatever the umask is then.
            const mode_t other = ::umask(0077);
            replaceWith(p, "newer");
            ::umask(other);
            ASSERT_EQ(::stat(p.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.want);
        }
    }
}

TEST_F(FileAccessTest, WritableFileInAFolderThatCannotBeWritten) {
    const std::string folder = path("locked");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string p = folder + "/x.def";
    std::ofstream(p) << "old";
    // Permission bits do not stop root; the immutable flag does.
    if (setImmutable(folder, true)) {
        immutable.push_back(folder);
    } else if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    } else {
        GTEST_SKIP() << "no way here to keep root from writing a folder";
    }
    struct Case {
        const char* what;
        std::string name;
        std::string want;
    };
    const Case cases[] = {
        {"writable file: the folder is named", p, "Folder \"" + folder + "\" cannot be written"},
        {"new file: the folder is named too", folder + "/new.def", "Folder \"" + folder + "\" cannot be written"},
    };
    const int descriptors = openDescriptors();
    for (const bool unnamed : {true, false}) {
        deffile_testing::SetUnnamedTemporaries(unnamed);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unnamed ? "" : ", named temporary"));
            std::string said = "saved";
            try {
                replaceWith(c.name, "new");
            } catch (const DefFileError& e) {
                said = e.what();
            }
            EXPECT_EQ(said, c.want);
            EXPECT_EQ(readFile(p), "old");
            EXPECT_EQ(entries(folder), std::vector<std::string>{"x.def"});
            EXPECT_EQ(openDescriptors(), descriptors) << "a refused save keeps a file or folder open";
        }
    }
}

}  // namespace
