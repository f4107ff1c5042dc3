// Output files appear whole or not at all: each is written under a temporary
// name beside its target and renamed onto it once the whole command has
// succeeded. Whatever was not committed is removed when the set goes away.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace preview {

class Outputs {
public:
    Outputs() = default;
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;
    ~Outputs();

    // Creates the temporary file for target now, so a place that cannot be
    // written is found before anything runs, and returns its path.
    // Throws RunError.
    std::string Reserve(const std::string& target);
    // Creates the directory and its parents if missing; the ones made here
    // are removed again, when empty, unless the set is committed.
    void MakeDirectory(const std::string& directory);
    // Renames every temporary onto its target, unless a signal asked to
    // stop. Throws RunError or Interrupted.
    void Commit();

private:
    struct Pending {
        std::string temporary;
        std::string target;
    };
    void Discard();

    std::vector<Pending> pending_;
    std::vector<std::string> madeDirectories_;  // parents first
};

// A command's trace file, or none when no path is given: opened at once
// under its temporary name, and checked again when closed.
class TraceFile {
public:
    // Throws RunError.
    TraceFile(Outputs& outputs, const std::string& target);
    // Null when there is no trace.
    std::ostream* Stream() { return open_ ? &file_ : nullptr; }
    // Throws RunError when any of the writing failed.
    void Close();

private:
    std::string target_;
    std::ofstream file_;
    bool open_ = false;
};

}  // namespace preview
