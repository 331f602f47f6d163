#include "output_file.h"

#include "signal_cleanup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// As many links as Linux follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// A name of its own, not a suffix: a valid name of 255 bytes with a suffix
// would not fit.
constexpr std::string_view kTemporaryPrefix = ".rays-render-";
constexpr int kTemporaryTries = 100;

[[noreturn]] void fail(int error) { throw std::system_error(error, std::generic_category()); }

std::string name_in_directory(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string random_temporary_name() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != sizeof bytes) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::memcpy(bytes, &now, std::min(sizeof bytes, sizeof now));
    }
    std::string name(kTemporaryPrefix);
    for (const unsigned char b : bytes) name += kLetters[b % (sizeof kLetters - 1)];
    return name;
}

// Gives the new file a temporary name in `dir`: `create(name)` makes it
// and answers 0 or an errno value, EEXIST to try another name. The name is
// recorded for removal on a signal in the same step. Returns it, or the
// empty string and the errno value of a refusal.
template <typename Create>
std::string name_temporary(int dir, const Create& create, int& error) {
    for (int tries = 0;; ++tries) {
        std::string name = random_temporary_name();
        const signal_cleanup::SignalsHeld held;
        error = create(name.c_str());
        if (error == 0) {
            signal_cleanup::remove_on_signal(dir, name.c_str());
            return name;
        }
        if (error != EEXIST || tries == kTemporaryTries) return {};
    }
}

std::string directory_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name a chain of symbolic links ends at, which need not exist yet: the
// file to replace, so that the links keep pointing at it.
std::string follow_links(std::string path) {
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (hops == kMaxLinks) fail(ELOOP);
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0) fail(errno);
        if (static_cast<std::size_t>(n) >= target.size()) fail(ENAMETOOLONG); // grew meanwhile
        const std::string next(target.data(), static_cast<std::size_t>(n));
        path = next.starts_with('/') ? next : directory_of(path) + "/" + next;
    }
}

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

bool has_capability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    return syscall(SYS_capget, &header, data) == 0 &&
           (data[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0;
}

std::string proc_fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether the file the name `base` in `dir` stands for may be renamed over:
// in a sticky directory only by the file's owner, the directory's, or a
// process that may act as any owner.
bool may_replace(int dir, const std::string& base) {
    struct stat d, f;
    if (fstat(dir, &d) != 0 || !(d.st_mode & S_ISVTX)) return true;
    if (fstatat(dir, base.c_str(), &f, 0) != 0) return true; // gone: nothing to replace
    const uid_t me = geteuid();
    return f.st_uid == me || d.st_uid == me || has_capability(CAP_FOWNER);
}

// Where no file may be made beside the target, or take its place.
bool refused_beside(int error) { return error == EACCES || error == EPERM; }

} // namespace

OutputFile::OutputFile(const std::string& path) {
    try {
        open_target(path);
    } catch (...) {
        release();
        throw;
    }
}

void OutputFile::open_target(const std::string& path) {
    if (path == "-") {
        m_fd = STDOUT_FILENO;
        m_owns_fd = false;
        return;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) fail(errno);
    } else if (!S_ISREG(st.st_mode)) {
        // Never replace a device or a pipe with a file. A directory fails
        // here, with its own reason.
        m_fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) fail(errno);
        return;
    }
    const std::string target = follow_links(path);
    struct stat old;
    m_replacing = stat(target.c_str(), &old) == 0;
    if (!m_replacing && errno != ENOENT) fail(errno);

    m_dir = open(directory_of(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_dir < 0) fail(errno);
    m_target = name_in_directory(target);
    // Renaming over a file needs only the directory; the file's own mode
    // says whether its user meant it to be written.
    if (m_replacing && faccessat(m_dir, m_target.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
    if (m_replacing && !may_replace(m_dir, m_target)) return open_in_place();
    int error = open_unnamed();
    if (error == kNoUnnamedFile) error = open_temporary();
    if (error != 0) {
        if (!m_replacing || !refused_beside(error)) fail(error);
        return open_in_place();
    }
    take_old_attributes();
}

int OutputFile::open_unnamed() {
    m_fd = openat(m_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        // Not on this file system or kernel: EISDIR is an old kernel's
        // answer, which reads O_TMPFILE as O_DIRECTORY.
        const bool unknown = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS;
        return unknown ? kNoUnnamedFile : errno;
    }
    // Linked in at the end through /proc, or by its descriptor alone where
    // the process may; otherwise it needs a name from the start.
    struct stat by_fd, by_proc;
    const bool linkable = (fstat(m_fd, &by_fd) == 0 && stat(proc_fd_path(m_fd).c_str(), &by_proc) == 0 &&
                           by_fd.st_ino == by_proc.st_ino && by_fd.st_dev == by_proc.st_dev) ||
                          has_capability(CAP_DAC_READ_SEARCH);
    if (!linkable) {
        close(m_fd);
        m_fd = -1;
        return kNoUnnamedFile;
    }
    m_way = Way::kUnnamed;
    return 0;
}

int OutputFile::open_temporary() {
    int error = 0;
    m_temporary = name_temporary(
        m_dir,
        [&](const char* name) {
            m_fd = openat(m_dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
            return m_fd < 0 ? errno : 0;
        },
        error);
    if (error == 0) m_way = Way::kTemporary;
    return error;
}

void OutputFile::open_in_place() {
    m_fd = openat(m_dir, m_target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) fail(errno);
    m_way = Way::kInPlace;
}

void OutputFile::take_old_attributes() {
    // The new file was made private; give it what the old file had, or what
    // a new file would get. Owner first: changing it may clear set-id bits.
    struct stat old;
    const bool replacing = m_replacing && fstatat(m_dir, m_target.c_str(), &old, 0) == 0;
    if (replacing && fchown(m_fd, old.st_uid, old.st_gid) != 0) {
        // Only root may give a file away; the group stays if we are in it,
        // and otherwise the file becomes ours, as a new one would.
        [[maybe_unused]] const int kept_group = fchown(m_fd, static_cast<uid_t>(-1), old.st_gid);
    }
    if (fchmod(m_fd, replacing ? old.st_mode & 07777 : 0666 & ~current_umask()) != 0) fail(errno);
}

int OutputFile::start_writing() {
    if (m_way == Way::kInPlace && ftruncate(m_fd, 0) != 0) fail(errno);
    return m_fd;
}

void OutputFile::commit() {
    if (m_way == Way::kDirect || m_way == Way::kInPlace) {
        if (m_owns_fd) {
            const int fd = m_fd;
            m_fd = -1;
            if (close(fd) != 0) fail(errno);
        }
        return;
    }
    // Synced first, so that a crash just after never leaves an empty file
    // where the old one was.
    if (fsync(m_fd) != 0) fail(errno);
    if (m_way == Way::kUnnamed) link_in();
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0) fail(errno);
    if (m_temporary.empty()) return; // linked in under the target's own name
    const signal_cleanup::SignalsHeld held;
    if (renameat(m_dir, m_temporary.c_str(), m_dir, m_target.c_str()) != 0) fail(errno);
    signal_cleanup::remove_on_signal(-1, nullptr);
    m_temporary.clear();
}

// Names the unnamed file: the target itself where no file has it, which
// leaves nothing between; otherwise a temporary name to rename over it.
void OutputFile::link_in() {
    const auto link_as = [&](const char* name) {
        if (linkat(m_fd, "", m_dir, name, AT_EMPTY_PATH) == 0) return 0;
        if (linkat(AT_FDCWD, proc_fd_path(m_fd).c_str(), m_dir, name, AT_SYMLINK_FOLLOW) == 0) return 0;
        return errno;
    };
    if (!m_replacing) {
        const int error = link_as(m_target.c_str());
        if (error == 0) return;
        if (error != EEXIST) fail(error); // else made meanwhile: replaced
    }
    int error = 0;
    m_temporary = name_temporary(m_dir, link_as, error);
    if (m_temporary.empty()) fail(error);
}

void OutputFile::forget_temporary() {
    const signal_cleanup::SignalsHeld held;
    unlinkat(m_dir, m_temporary.c_str(), 0);
    signal_cleanup::remove_on_signal(-1, nullptr);
    m_temporary.clear();
}

void OutputFile::release() {
    if (m_fd >= 0 && m_owns_fd) close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty()) forget_temporary();
    if (m_dir >= 0) close(m_dir);
    m_dir = -1;
}

OutputFile::~OutputFile() { release(); }
