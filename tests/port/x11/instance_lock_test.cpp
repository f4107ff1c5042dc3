// The single-instance lock on temporary directories: which directory is
// chosen, how names become files, and what the flock reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "x11/instance_lock.h"

namespace {

namespace fs = std::filesystem;
using port::x11::AcquireInstanceLock;
using port::x11::ChooseLockDir;
using port::x11::CloseInstanceLock;
using port::x11::InstanceLock;
using port::x11::LockDir;
using port::x11::LockDirCandidates;
using port::x11::LockFileName;
using port::x11::OpenInstanceLock;

// A private scratch directory per test, removed with everything in it.
class LockTest : public ::testing::Test {
protected:
    // mkdtemp writes the unique name over the X characters in place, so the pattern must be a
    // writable string, and it is copied to root only after that has succeeded. The new directory
    // has mode 0700, which lets root itself serve as a usable lock directory.
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "zuvo-lock-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        uid = getuid();
    }
    // Locks are closed before their files are removed. A test may have closed some of them
    // already; closing again does nothing, because the first close sets the descriptor to -1.
    void TearDown() override
    {
        for (InstanceLock& lock : locks) CloseInstanceLock(lock);
        fs::remove_all(root);
    }

    // A directory under the scratch one with the given mode, owned by us.
    std::string Dir(const std::string& name, mode_t mode)
    {
        std::string path = root + "/" + name;
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
        // mkdir's mode is cut down by the umask: with 022, a request for 0777 would yield 0755 and
        // the world-writable case would test nothing. chmod sets the bits exactly.
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    }

    // Kept so that TearDown closes whatever a test left open.
    InstanceLock& Open(const std::string& directory, const std::string& fileName)
    {
        locks.push_back(OpenInstanceLock(directory, fileName));
        return locks.back();
    }

    std::string root;
    // Handed to ChooseLockDir as the expected owner, so a test can pass a different number to play
    // another user.
    unsigned uid = 0;
    std::deque<InstanceLock> locks;  // keeps references from Open valid
};

// Only the order and spelling of the paths are checked here; the directories need not exist. The
// last entry alone is marked as the private fallback, the one ChooseLockDir may create.
TEST(LockDirCandidates, XdgSet_XdgThenRunUserThenPrivateTmp)
{
    const std::vector<LockDir> candidates = LockDirCandidates("/run/xdg", 1000);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0].path, "/run/xdg");
    EXPECT_FALSE(candidates[0].privateFallback);
    EXPECT_EQ(candidates[1].path, "/run/user/1000");
    EXPECT_FALSE(candidates[1].privateFallback);
    EXPECT_EQ(candidates[2].path, "/tmp/zuvo-1000");
    EXPECT_TRUE(candidates[2].privateFallback);
}

TEST(LockDirCandidates, XdgUnset_RunUserFirst)
{
    const std::vector<LockDir> candidates = LockDirCandidates(nullptr, 42);
    // Without the variable its entry is left out altogether, not kept as an empty path, so two
    // candidates remain.
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].path, "/run/user/42");
}

// What stands at the first candidate's path.
enum class Entry { UsableDir, GroupWritableDir, WorldWritableDir, RegularFile, Missing, LinkToUsableDir, RelativePath };

// One row: what stands at the first path, whether that candidate is the private fallback, and
// whether it should win.
struct DirCase {
    const char* name;
    Entry entry;
    bool privateFallback;
    bool firstChosen;  // else the usable directory after it
};

// LockTest already derives from the gtest base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class ChooseLockDirTable : public LockTest, public ::testing::WithParamInterface<DirCase> {
protected:
    // Puts the entry in place and returns the path to offer as the candidate. For Missing nothing
    // is created, and for a link the directory itself is made under another name, so that only the
    // link stands at the path.
    std::string Make(Entry entry)
    {
        std::string path = root + "/first";
        switch (entry) {
        case Entry::UsableDir: return Dir("first", 0700);
        case Entry::GroupWritableDir: return Dir("first", 0770);
        case Entry::WorldWritableDir: return Dir("first", 0777);
        case Entry::RegularFile: std::ofstream(path).put('x'); return path;
        case Entry::Missing: return path;
        case Entry::LinkToUsableDir: fs::create_directory_symlink(Dir("target", 0700), path); return path;
        // The directory is a usable one with mode 0700. Only the spelling of its path is relative,
        // so a refusal can come from nothing else.
        case Entry::RelativePath: Dir("first", 0700); return fs::relative(path).string();
        }
        return path;
    }
};

TEST_P(ChooseLockDirTable, FirstCandidate_ChosenOnlyWhenUsable)
{
    const DirCase& c = GetParam();
    const std::string first = Make(c.entry);
    const std::string next = Dir("next", 0700);
    // The second candidate is usable in every row, so a rejected first one shows up as this path
    // and not as an empty result.
    EXPECT_EQ(ChooseLockDir({{first, c.privateFallback}, {next, false}}, uid), c.firstChosen ? first : next);
}

// The flag changes the outcome for two entries. A missing directory is skipped as an ordinary
// candidate but created as the fallback; a link to a usable directory is followed as an ordinary
// candidate but refused as the fallback. Directories writable by others and plain files are turned
// down either way.
INSTANTIATE_TEST_SUITE_P(
    Entries, ChooseLockDirTable,
    ::testing::Values(DirCase{"Usable_Chosen", Entry::UsableDir, false, true},
                      DirCase{"GroupWritable_Skipped", Entry::GroupWritableDir, false, false},
                      DirCase{"WorldWritable_Skipped", Entry::WorldWritableDir, false, false},
                      DirCase{"NotADirectory_Skipped", Entry::RegularFile, false, false},
                      DirCase{"Missing_Skipped", Entry::Missing, false, false},
                      DirCase{"Relative_Skipped", Entry::RelativePath, false, false},
                      DirCase{"LinkToUsable_Followed", Entry::LinkToUsableDir, false, true},
                      DirCase{"FallbackUsable_Chosen", Entry::UsableDir, true, true},
                      DirCase{"FallbackMissing_CreatedAndChosen", Entry::Missing, true, true},
                      DirCase{"FallbackLink_Refused", Entry::LinkToUsableDir, true, false},
                      DirCase{"FallbackWorldWritable_Refused", Entry::WorldWritableDir, true, false},
                      DirCase{"FallbackNotADirectory_Refused", Entry::RegularFile, true, false}),
    [](const ::testing::TestParamInfo<DirCase>& info) { return std::string(info.param.name); });

TEST_F(LockTest, ChooseLockDir_MissingFallback_CreatedPrivate)
{
    const std::string path = root + "/fallback";
    ASSERT_EQ(ChooseLockDir({{path, true}}, uid), path);
    struct stat info;
    // lstat does not follow links, so a symbolic link to a directory would fail the check below.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(LockTest, ChooseLockDir_MissingOrdinaryCandidate_NotCreated)
{
    const std::string path = root + "/runtime";
    // An empty string means that no candidate was usable, and the failed search leaves nothing
    // behind on disk.
    EXPECT_EQ(ChooseLockDir({{path, false}}, uid), "");
    EXPECT_FALSE(fs::exists(path));
}

// Someone else's directory, however private, is not ours to lock in.
TEST_F(LockTest, ChooseLockDir_OwnedByOtherUser_NoneUsable)
{
    const std::string runtime = Dir("runtime", 0700);
    const std::string fallback = Dir("fallback", 0700);
    // Giving a directory to another user needs privileges, so the test asks on behalf of a
    // different uid instead. Both directories have mode 0700, which leaves ownership as the reason
    // for refusal.
    EXPECT_EQ(ChooseLockDir({{runtime, false}, {fallback, true}}, uid + 1), "");
}

// The label names the test; a null display stands for an unset variable.
struct NameCase {
    const char* label;
    const char* name;
    const char* display;
    const char* expected;
};

class LockFileNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(LockFileNameTable, NameAndDisplay_SafeFileName)
{
    EXPECT_EQ(LockFileName(GetParam().name, GetParam().display), GetParam().expected);
}

// The result is name, hyphen, display and the .lock ending. Slashes, backslashes, spaces, colons
// and non-ASCII bytes each become an underscore, so the two bytes of the accented letter give two.
// The screen number after the colon is cut off, as in host:1.2 to host_1, while dots in the host
// name stay. A part that is empty or made of dots alone becomes underscores, so it can't name a
// directory.
INSTANTIATE_TEST_SUITE_P(
    Names, LockFileNameTable,
    ::testing::Values(NameCase{"LocalDisplay", "zuvo", ":0", "zuvo-_0.lock"},
                      NameCase{"ScreenNumber_Dropped", "zuvo", ":0.0", "zuvo-_0.lock"},
                      NameCase{"RemoteScreen_Dropped", "zuvo", "host:1.2", "zuvo-host_1.lock"},
                      NameCase{"DottedHost_Kept", "zuvo", "host.example.org:10", "zuvo-host.example.org_10.lock"},
                      NameCase{"NoDisplay", "zuvo", nullptr, "zuvo-_.lock"},
                      NameCase{"BackslashAndSpace", "Local\\Zuvo Mutex", ":0", "Local_Zuvo_Mutex-_0.lock"},
                      NameCase{"PathInName", "../../etc/zuvo", ":0", ".._.._etc_zuvo-_0.lock"},
                      NameCase{"NonAscii", "z\xc3\xbcvo", ":0", "z__vo-_0.lock"},
                      NameCase{"DotDot", "..", ":0", "__-_0.lock"},
                      NameCase{"DotEverywhere", ".", ".", "_-_.lock"},
                      NameCase{"EmptyName", "", ":0", "_-_0.lock"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// A flock belongs to the open file description, not to the process, so two opens within one test
// compete just as two running programs would.
TEST_F(LockTest, OpenInstanceLock_SecondOpen_HeldElsewhereUntilFirstCloses)
{
    InstanceLock& first = Open(root, "zuvo-_0.lock");
    ASSERT_GE(first.fd, 0);
    EXPECT_FALSE(first.heldElsewhere);

    InstanceLock& second = Open(root, "zuvo-_0.lock");
    ASSERT_GE(second.fd, 0);
    EXPECT_TRUE(second.heldElsewhere);

    // This is the same object as first, the holder.
    CloseInstanceLock(locks[0]);
    InstanceLock& third = Open(root, "zuvo-_0.lock");
    ASSERT_GE(third.fd, 0);
    // The second handle is still open at this point. It never got the lock, so it does not stand
    // in the way of the third.
    EXPECT_FALSE(third.heldElsewhere);
}

// Closing the handle that only found the lock taken leaves the holder and
// its file alone.
TEST_F(LockTest, CloseInstanceLock_HandleHeldElsewhere_HolderKeepsLockAndFile)
{
    ASSERT_FALSE(Open(root, "zuvo-_0.lock").heldElsewhere);
    CloseInstanceLock(Open(root, "zuvo-_0.lock"));
    // The lock is still reported as taken, so closing the losing handle did not release it for the
    // holder.
    EXPECT_TRUE(Open(root, "zuvo-_0.lock").heldElsewhere);
    CloseInstanceLock(locks[0]);
    // The file outlives even the holder's close. Were it unlinked, one program could hold a lock
    // on the removed file while another locked a new file of the same name.
    EXPECT_TRUE(fs::exists(root + "/zuvo-_0.lock"));
}

// The display is part of the file name, so :0 and :1 lead to two files whose locks are
// independent.
TEST_F(LockTest, OpenInstanceLock_OtherDisplay_HeldByUsToo)
{
    ASSERT_FALSE(Open(root, LockFileName("zuvo", ":0")).heldElsewhere);
    const InstanceLock& other = Open(root, LockFileName("zuvo", ":1"));
    ASSERT_GE(other.fd, 0);
    EXPECT_FALSE(other.heldElsewhere);
}

TEST_F(LockTest, OpenInstanceLock_NameWithSlashesAndDots_FileInsideDirectory)
{
    const std::string lockDir = Dir("locks", 0700);
    // The slashes become underscores, which turns the would-be path into a single file name. The
    // two listings below check that nothing appeared beside the lock directory and exactly one
    // file inside it.
    ASSERT_GE(Open(lockDir, LockFileName("../../escape/..", ":0")).fd, 0);
    std::vector<std::string> inRoot;
    for (const auto& entry : fs::directory_iterator(root)) inRoot.push_back(entry.path().filename());
    EXPECT_EQ(inRoot, std::vector<std::string>{"locks"});
    std::vector<std::string> inLocks;
    for (const auto& entry : fs::directory_iterator(lockDir)) inLocks.push_back(entry.path().filename());
    EXPECT_EQ(inLocks, std::vector<std::string>{".._.._escape_..-_0.lock"});
}

TEST_F(LockTest, OpenInstanceLock_SymlinkInPlaceOfFile_Refused)
{
    const std::string target = root + "/target";
    // The link points to a file that does not exist. An open that followed it and was allowed to
    // create files would make the target, which the last check rules out.
    fs::create_symlink(target, root + "/zuvo-_0.lock");
    const InstanceLock& lock = Open(root, "zuvo-_0.lock");
    EXPECT_EQ(lock.fd, -1);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(LockTest, OpenInstanceLock_NoDirectory_NoHandle)
{
    // An empty directory is what ChooseLockDir returns when nothing is usable. The result has no
    // descriptor and is not marked as held elsewhere, so callers can tell a missing lock from
    // another running instance.
    const InstanceLock& lock = Open("", "zuvo-_0.lock");
    EXPECT_EQ(lock.fd, -1);
    EXPECT_FALSE(lock.heldElsewhere);
}

// The second close must not close a descriptor that reused the number.
TEST_F(LockTest, CloseInstanceLock_Twice_LeavesOtherDescriptorsOpen)
{
    InstanceLock lock = OpenInstanceLock(root, "zuvo-_0.lock");
    ASSERT_GE(lock.fd, 0);
    const int number = lock.fd;
    CloseInstanceLock(lock);
    EXPECT_EQ(lock.fd, -1);
    // open returns the lowest free descriptor number, which is the one just closed. The assertion
    // below makes sure of that, since the test proves nothing otherwise.
    const int reused = open(root.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(reused, number);
    CloseInstanceLock(lock);
    // F_GETFD fails on a closed descriptor, so success means the second close left this one alone.
    EXPECT_NE(fcntl(reused, F_GETFD), -1);
    close(reused);
}

// The process environment picks the directory and the display.
TEST_F(LockTest, AcquireInstanceLock_FromEnvironment_FileInXdgRuntimeDir)
{
    const char* savedXdg = std::getenv("XDG_RUNTIME_DIR");
    const char* savedDisplay = std::getenv("DISPLAY");
    // Copied before the environment changes, because setenv may invalidate what getenv returned.
    // The pointers are used afterwards only to tell an unset variable from an empty one.
    const std::string xdg = savedXdg ? savedXdg : "";
    const std::string display = savedDisplay ? savedDisplay : "";
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    setenv("DISPLAY", ":7.0", 1);
    locks.push_back(AcquireInstanceLock("zuvo"));
    // Both variables are put back before the first assertion: a failing ASSERT leaves the test at
    // once and would pass the altered environment on to later tests.
    if (savedXdg) setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
    if (savedDisplay) setenv("DISPLAY", display.c_str(), 1); else unsetenv("DISPLAY");

    ASSERT_GE(locks.back().fd, 0);
    EXPECT_FALSE(locks.back().heldElsewhere);
    // The display :7.0 loses its screen number and its colon becomes an underscore, giving _7.
    EXPECT_TRUE(fs::exists(root + "/zuvo-_7.lock"));
}

}  // namespace
