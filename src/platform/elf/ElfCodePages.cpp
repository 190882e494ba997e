/*
 * Gives back code pages through a ModuleCode filled anew at each call, so libraries loaded since
 * the last call count too.
 */
#include "platform/elf/ElfCodePages.h"

#include "platform/elf/ModuleCode.h"

void ElfCodePages::giveBack() {
    ModuleCode everything;
    everything.remember({});
    everything.giveBackPages();
}
