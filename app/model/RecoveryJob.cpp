/*
 * Works out the whole list's percentage and prepares path and format texts for display.
 */
#include "model/RecoveryJob.h"

#include <cwchar>

namespace recovery {

double OverallPercent(int processed, int count, double percent) {
    // A count of zero or less counts as 1, so nothing divides by zero.
    const double n = count > 0 ? count : 1;
    // Entry 3 of 4 at 50 percent gives 50 + 12.5 = 62.5.
    double overall = (processed - 1) * 100.0 / n + percent / n;
    if (overall < 0) overall = 0;
    if (overall > 100) overall = 100;
    return overall;
}

std::wstring FileNameOfPath(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FillFormat(const std::wstring& format, const std::wstring& text) {
    size_t at = format.find(L"%s");
    if (at == std::wstring::npos) return format;
    return format.substr(0, at) + text + format.substr(at + 2);
}

}  // namespace recovery
