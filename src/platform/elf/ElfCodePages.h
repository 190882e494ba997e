#pragma once

#include "platform/CodePages.h"

// Every library the dynamic loader has loaded (see ModuleCode).
class ElfCodePages : public CodePages {
public:
    void giveBack() override;
};
