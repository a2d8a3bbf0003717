#pragma once
// The reader of the single-instance names, shared by both programs.

#include <string>

// The configuration file beside the programs.
extern const wchar_t* const kQuenlorConfigFileName;  // "Tarrowin.dll.cfg"

// The value of the program's lower-cased file name in section "QuenlorGUID" of
// the configuration file. An empty file name means the running program's; an
// empty path means the file beside the program. Empty when there is none.
std::wstring ReadQuenlorGuid(const std::wstring& programFileName, const std::wstring& configPath);
