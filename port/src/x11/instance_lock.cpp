// Lock directory choice, lock file naming, and the flock itself.

#include "x11/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace port::x11 {

namespace {

// Picks a per-user directory, builds a file name from a lock name and a display, and takes a
// non-blocking flock on that file. AcquireInstanceLock drives the path: environment and uid become
// candidates, the first usable directory wins, and OpenInstanceLock turns directory and name into
// an InstanceLock. Choosing may also create the fallback directory. The lock lasts as long as the
// open descriptor, so the caller keeps the result until CloseInstanceLock.
bool SafeChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// One part of a file name: safe characters only, never empty, "." or "..".
std::string SanitizePart(const std::string& text) {
    std::string part = text;
    for (char& c : part)
        if (!SafeChar(c)) c = '_';
    // An empty string also gives npos here, so "" becomes "_" and ".." becomes "__".
    if (part.find_first_not_of('.') == std::string::npos) part.assign(part.empty() ? 1 : part.size(), '_');
    return part;
}

// "host:1.2" -> "host:1". Only a dot after the last colon starts the screen
// number; the host part may have dots of its own.
std::string WithoutScreen(const char* display) {
    std::string text = display ? display : "";
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) return text;
    // With "my.host:1.2" the search starts at index 7, finds the dot at 9 and leaves "my.host:1".
    size_t dot = text.find('.', colon);
    return dot == std::string::npos ? text : text.substr(0, dot);
}

bool Usable(const struct stat& info, unsigned uid) {
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool UsableDir(const LockDir& dir, unsigned uid) {
    if (dir.path.empty() || dir.path[0] != '/') return false;
    struct stat info;
    if (!dir.privateFallback) return stat(dir.path.c_str(), &info) == 0 && Usable(info, uid);
    // lstat, so a link planted in the shared parent is never followed.
    if (lstat(dir.path.c_str(), &info) != 0) {
        // EEXIST passes because another instance may create the directory between the lstat and
        // the mkdir; the second lstat then judges whatever is there.
        if (errno != ENOENT || (mkdir(dir.path.c_str(), 0700) != 0 && errno != EEXIST)) return false;
        if (lstat(dir.path.c_str(), &info) != 0) return false;
    }
    return Usable(info, uid);
}

}  // namespace

std::vector<LockDir> LockDirCandidates(const char* xdgRuntimeDir, unsigned uid) {
    std::vector<LockDir> candidates;
    if (xdgRuntimeDir) candidates.push_back({xdgRuntimeDir, false});
    candidates.push_back({"/run/user/" + std::to_string(uid), false});
    candidates.push_back({"/tmp/zuvo-" + std::to_string(uid), true});
    return candidates;
}

std::string ChooseLockDir(const std::vector<LockDir>& candidates, unsigned uid) {
    for (const LockDir& dir : candidates)
        if (UsableDir(dir, uid)) return dir.path;
    return {};
}

std::string LockFileName(const std::string& name, const char* display) {
    // The colon is not a safe character, so "a/b" on ":0.0" gives "a_b-_0.lock"; a null display
    // gives "_" as its part.
    return SanitizePart(name) + "-" + SanitizePart(WithoutScreen(display)) + ".lock";
}

InstanceLock OpenInstanceLock(const std::string& directory, const std::string& fileName) {
    InstanceLock lock;
    if (directory.empty()) return lock;
    std::string path = directory + "/" + fileName;
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise share
    // the flock and hold it after this process ends.
    lock.fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock.fd < 0) return lock;
    struct stat info;
    if (fstat(lock.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        CloseInstanceLock(lock);
        return lock;
    }
    if (flock(lock.fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno == EWOULDBLOCK) {
        lock.heldElsewhere = true;
        return lock;
    }
    CloseInstanceLock(lock);
    return lock;
}

InstanceLock AcquireInstanceLock(const std::string& name) {
    unsigned uid = getuid();
    std::string directory = ChooseLockDir(LockDirCandidates(std::getenv("XDG_RUNTIME_DIR"), uid), uid);
    return OpenInstanceLock(directory, LockFileName(name, std::getenv("DISPLAY")));
}

void CloseInstanceLock(InstanceLock& lock) {
    if (lock.fd >= 0) close(lock.fd);
    lock.fd = -1;
    lock.heldElsewhere = false;
}

}  // namespace port::x11
