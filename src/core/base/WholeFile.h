#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Replaces the file at `path` with `bytes`, or leaves it exactly as it was. The bytes go to a new
// file beside it (mode `mode`), every write is checked, the file is synced and closed, and only
// then renamed over `path`. A full disk or a size limit therefore never leaves a shortened file
// where a good one was. On failure, `problem` (when given) says why and nothing new is left.
bool writeWholeFile(const std::string& path, std::string_view bytes, std::string* problem,
                    mode_t mode = 0600);
