#pragma once

// The code and constants of the program's libraries, which stay resident once they have run. An
// idle Kelvane gives their pages back to the system's page cache; each page is read in again,
// without reading the disk, as it next runs, as at the program's first use of it.
class CodePages {
public:
    virtual ~CodePages() = default;
    virtual void giveBack() = 0;
};
