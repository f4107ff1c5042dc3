// The single-instance lock: what a named mutex is on Windows, as an flock on
// a file in a private per-user directory, one file per name and display.
#pragma once

#include <string>
#include <vector>

namespace port::x11 {

// An open lock file. fd is -1 when nothing could be opened. When another
// process (or another open of the same file) holds the lock, fd is still
// open and heldElsewhere is set, as CreateMutexW hands back a handle along
// with ERROR_ALREADY_EXISTS.
struct InstanceLock {
    int fd = -1;
    bool heldElsewhere = false;
};

// A directory the lock file may go in. The private fallback lives in a
// directory anyone can write to, so it is created when missing and refused
// when it is a symbolic link.
struct LockDir {
    std::string path;
    bool privateFallback = false;
};

// $XDG_RUNTIME_DIR (when set), /run/user/<uid>, then the private /tmp/zuvo-<uid>.
std::vector<LockDir> LockDirCandidates(const char* xdgRuntimeDir, unsigned uid);

// The first usable candidate: an absolute path to a directory owned by uid
// that neither group nor others can write. A missing private fallback is
// created with mode 0700 first. Empty when none is usable.
std::string ChooseLockDir(const std::vector<LockDir>& candidates, unsigned uid);

// "<name>-<display>.lock". The display loses its screen number (":0.0" is
// ":0"); both parts keep only [A-Za-z0-9._-], anything else becomes '_', and
// a part of dots alone becomes underscores, so no name leaves the directory.
std::string LockFileName(const std::string& name, const char* display);

// Opens directory/fileName without following a symbolic link and tries the
// lock without waiting. An empty directory, a refused open or a file that is
// not a regular file gives fd -1.
InstanceLock OpenInstanceLock(const std::string& directory, const std::string& fileName);

// OpenInstanceLock in the directory chosen from $XDG_RUNTIME_DIR and the real
// uid, for the name on $DISPLAY.
InstanceLock AcquireInstanceLock(const std::string& name);

// Closes the file, which drops the lock if this open held it. The file stays:
// removing it could split a later pair of instances across two files. Safe
// to repeat.
void CloseInstanceLock(InstanceLock& lock);

}  // namespace port::x11
