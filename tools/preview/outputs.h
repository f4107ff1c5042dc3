// Output files appear whole or not at all: each is written under a temporary
// name beside its target and renamed onto it once the whole command has
// succeeded. Whatever was not committed is removed when the set goes away.
#pragma once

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
    // Renames every temporary onto its target. Throws RunError.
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

}  // namespace preview
