#pragma once

#include <cstddef>
#include <set>
#include <string>

// The code a module brought into the process: the module and the libraries opened with it.
// While its engines rest, the resident pages of their segments that are never written (code and
// constants) can be given back; the kernel reads them in again from the page cache when the code
// next runs, as at the module's first use. Libraries opened with C++ unique symbols are never
// unloaded, so this is how their pages leave an idle process. Plain C++ (Linux).
class ModuleCode {
public:
    // The files of every object loaded in the process now.
    static std::set<std::string> loadedObjects();

    // Takes the objects loaded now and not in `before` as the module's.
    void remember(const std::set<std::string>& before);
    const std::set<std::string>& objects() const { return objects_; }

    // Gives back the resident pages of the module's read-only segments; the bytes asked.
    std::size_t giveBackPages() const;

private:
    std::set<std::string> objects_;
};
