/*
 * Sends formatted lines to the debugger while a marker file exists, and renders GUIDs as
 * registry-style text.
 */
#include "framework/DebugTrace.h"

#include <cstdarg>
#include <cstdio>

#include "framework/ModuleDir.h"

bool IsDebugFilePresent() {
    std::wstring folder = GetModuleDir(nullptr, true);
    if (folder.empty()) return false;
    // The folder text already ends in a backslash, so the name is appended directly; a directory
    // called debug does not count.
    DWORD attributes = ::GetFileAttributesW((folder + L"debug").c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void DebugTrace(LPCWSTR format, ...) {
    if (!format || !IsDebugFilePresent()) return;
    wchar_t line[1024];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(line, 1022, format, args);
    va_end(args);
    // Text that is too long gives a negative count; the newline then goes to index 1022 and the
    // terminator to 1023, the last element.
    if (n < 0 || n > 1022) n = 1022;
    line[n] = L'\n';
    line[n + 1] = 0;
    ::OutputDebugStringW(line);
}

std::wstring GuidToRegistryText(const GUID& id) {
    wchar_t text[40];
    _snwprintf(text, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(id.Data1),
               id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
               id.Data4[6], id.Data4[7]);
    text[39] = 0;
    return text;
}
