#pragma once
// Every page test runs under a guard that fails a test still running after a
// limit (VARNIS_TEST_STALL_SECONDS, 120 s unless set), names the windows it left
// open and closes its message boxes and modal dialogs.

#include <windows.h>

namespace stallguard {

DWORD StallLimitMs();
// 0: the limit from the environment again.
void SetStallLimitMs(DWORD ms);

}  // namespace stallguard
