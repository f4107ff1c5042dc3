/*
 * Two lists hold what must be undone: temporaries waiting for their rename, and directories made
 * on the way. Reserve and MakeDirectory add to them, and Commit empties them after its last
 * rename, so the Discard in the destructor then finds nothing to remove. TraceFile writes through
 * a reserved temporary and has to be closed before Commit, or buffered text could miss the renamed
 * file.
 */
#include "outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "interrupt.h"
#include "options.h"

namespace preview {

namespace fs = std::filesystem;

Outputs::~Outputs()
{
    Discard();
}

std::string Outputs::Reserve(const std::string& target)
{
    const std::string temporary = target + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        throw RunError("cannot write " + Shown(target) + ": " + std::strerror(errno));
    }
    std::fclose(file);
    pending_.push_back({temporary, target});
    return temporary;
}

void Outputs::MakeDirectory(const std::string& directory)
{
    std::vector<fs::path> missing;
    std::error_code error;
    // Walks up from the target to the nearest existing ancestor. With only /a present, /a/b/c
    // gives {/a/b, /a/b/c}, the order in which they can be created.
    for (fs::path path = fs::absolute(directory, error); !path.empty() && !fs::exists(path, error);
         path = path.parent_path()) {
        missing.insert(missing.begin(), path);
        // A root is its own parent, so without this test the walk would not end.
        if (path == path.parent_path()) {
            break;
        }
    }
    for (const fs::path& path : missing) {
        if (!fs::create_directory(path, error)) {
            throw RunError("cannot create directory " + Shown(path.string()) + ": " + error.message());
        }
        madeDirectories_.push_back(path.string());
    }
    if (!fs::is_directory(directory, error)) {
        throw RunError("cannot write into " + Shown(directory) + ": not a directory");
    }
}

TraceFile::TraceFile(Outputs& outputs, const std::string& target) : target_(target)
{
    if (target.empty()) {
        return;
    }
    file_.open(outputs.Reserve(target), std::ios::binary);
    if (!file_) {
        throw RunError("cannot write " + Shown(target));
    }
    open_ = true;
}

void TraceFile::Close()
{
    if (!open_) {
        return;
    }
    file_.close();
    open_ = false;
    // Stream errors stick, so this also catches a write that failed long before the close.
    if (!file_) {
        throw RunError("cannot write " + Shown(target_));
    }
}

void Outputs::Commit()
{
    StopIfInterrupted();
    // A failed rename leaves the rest to Discard; a renamed temporary is gone
    // and cannot be removed by it.
    for (const Pending& next : pending_) {
        std::error_code error;
        fs::rename(next.temporary, next.target, error);
        if (error) {
            throw RunError("cannot write " + Shown(next.target) + ": " + error.message());
        }
    }
    pending_.clear();
    madeDirectories_.clear();
}

void Outputs::Discard()
{
    std::error_code ignored;
    for (const Pending& pending : pending_) {
        fs::remove(pending.temporary, ignored);
    }
    pending_.clear();
    // Children go before parents, since a parent that still holds one cannot be removed.
    for (auto made = madeDirectories_.rbegin(); made != madeDirectories_.rend(); ++made) {
        fs::remove(*made, ignored);  // only an empty directory goes
    }
    madeDirectories_.clear();
}

}  // namespace preview
