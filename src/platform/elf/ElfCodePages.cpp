#include "elf/ElfCodePages.h"

#include "elf/ModuleCode.h"

void ElfCodePages::giveBack() {
    ModuleCode everything;
    everything.remember({});
    everything.giveBackPages();
}
