#pragma once
// Texts of the recovery, save and load dialogs beyond the job pages' shared
// clock texts (JobPage.h): the whole list's percentage and the description line.

#include <windows.h>

#include <string>

namespace recovery {

// The whole list's percentage while entry `processed` (1 first) is at `percent`:
// (processed - 1) x 100 / count + percent / count, clamped to 0..100.
double OverallPercent(int processed, int count, double percent);
// The part of a path after its last '\' (the whole path without one).
std::wstring FileNameOfPath(const std::wstring& path);
// The format with its first "%s" replaced by the text.
std::wstring FillFormat(const std::wstring& format, const std::wstring& text);

}  // namespace recovery
