#pragma once

#include <sys/types.h>

#include <string>

// `kelvane --finish-update INSTALLED ASIDE PID`, started from the old folder by a copy that has
// just put a new version in place and is ending. It waits for that copy (PID) to end, starts the
// new one and waits for it to listen for later starts. When it does, the old folder (ASIDE) is
// deleted. When it ends or stays silent instead, the new folder goes, the old one comes back, and
// the old version starts again, told that the update failed. Plain C++: nothing of the program
// needs to load for this.
namespace UpdateFinish {

inline constexpr const char* option = "--finish-update";
inline constexpr int waitSeconds = 30;  // for the old copy to end, and for the new one to listen
// Set for the old version started again, which then says the update failed.
inline constexpr const char* failedVariable = "KELVANE_UPDATE_FAILED";

int run(const std::string& installed, const std::string& aside, pid_t previous);

}  // namespace UpdateFinish
