/*
 * Drops the unwritten pages of loaded libraries from memory. `remember` collects the names of
 * objects, and `giveBackPages` walks the loader's list again, matching by name, so an object
 * unloaded in between is simply not met. Both callbacks return 0 because any other value would end
 * the walk.
 */
#include "platform/elf/ModuleCode.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

// Whether the loader may have written into the object's read-only segments (text relocations).
bool writesText(const dl_phdr_info& object) {
    // Pages dropped from a private mapping come back as the file has them, so code the loader
    // patched would lose its relocations.
    for (int i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = object.dlpi_phdr[i];
        if (header.p_type != PT_DYNAMIC) continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + header.p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry) {
            // The mark has two forms, a tag of its own or a bit in DT_FLAGS; either is enough.
            if (entry->d_tag == DT_TEXTREL) return true;
            if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)) return true;
        }
    }
    return false;
}

struct GiveBack {
    const std::set<std::string>* objects = nullptr;
    std::uintptr_t page = 4096;
    std::size_t bytes = 0;
};

int giveBackObject(dl_phdr_info* object, std::size_t, void* data) {
    auto& job = *static_cast<GiveBack*>(data);
    // Files only: the kernel's own objects (the vDSO) have no path.
    if (!object->dlpi_name || object->dlpi_name[0] != '/' ||
        !job.objects->count(object->dlpi_name) || writesText(*object))
        return 0;
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = object->dlpi_phdr[i];
        // The flags are those in the file's header, so data made read-only after relocation still
        // counts as writable and is kept.
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W)) continue;
        // Whole pages inside the segment only: a page it shares with a writable neighbour stays.
        const std::uintptr_t begin = object->dlpi_addr + header.p_vaddr;
        // The start rounds up and the end down; the masks need a page size that is a power of two.
        // With 0x1000 pages, begin 0x1200 and size 0x3000 give 0x2000 to 0x4000: two pages.
        const std::uintptr_t first = (begin + job.page - 1) & ~(job.page - 1);
        const std::uintptr_t end = (begin + header.p_filesz) & ~(job.page - 1);
        if (end <= first) continue;
        // Counts the length of the range, whether or not its pages were resident.
        if (madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) == 0)
            job.bytes += end - first;
    }
    return 0;
}

}  // namespace

std::set<std::string> ModuleCode::loadedObjects() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* data) {
            // glibc gives the main program an empty name, so it is left out.
            if (object->dlpi_name && *object->dlpi_name)
                static_cast<std::set<std::string>*>(data)->insert(object->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// Adds to what earlier calls took; the set drops repeats.
void ModuleCode::remember(const std::set<std::string>& before) {
    for (const std::string& name : loadedObjects())
        if (!before.count(name)) objects_.insert(name);
}

std::size_t ModuleCode::giveBackPages() const {
    if (objects_.empty()) return 0;
    GiveBack job;
    job.objects = &objects_;
    if (const long size = sysconf(_SC_PAGESIZE); size > 0) job.page = std::uintptr_t(size);
    dl_iterate_phdr(giveBackObject, &job);
    return job.bytes;
}
