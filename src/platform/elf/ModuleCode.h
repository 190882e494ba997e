#pragma once

#include <cstddef>
#include <set>
#include <string>

// Loaded objects of the process (libraries and modules, by their files): the resident pages of
// their segments that are never written (code and constants) can be given back, and the kernel
// reads them in again from the page cache when the code next runs, as at its first use.
// Libraries with C++ unique symbols are never unloaded, so this is how the pages of a module
// used once leave an idle process. Plain C++ (Linux).
class ModuleCode {
public:
    // The files of every object loaded in the process now.
    static std::set<std::string> loadedObjects();

    // Takes the objects loaded now and not in `before` (all of them, for none).
    void remember(const std::set<std::string>& before);
    const std::set<std::string>& objects() const { return objects_; }

    // Gives back the resident pages of their read-only segments; the bytes asked.
    std::size_t giveBackPages() const;

private:
    std::set<std::string> objects_;
};
