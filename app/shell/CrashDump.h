#pragma once
// The crash-dump writer: a minidump in "DumpFile" beside the program for every
// crash, and for every C++ exception that reaches a thread's or a window's
// outermost frame.

#include <windows.h>

#include <string>

LONG WINAPI CrashDumpFilter(EXCEPTION_POINTERS* pointers);
// Creates or replaces the file and writes a MiniDumpNormal dump into it.
bool WriteMiniDump(const std::wstring& path, EXCEPTION_POINTERS* pointers);
// Makes later SetUnhandledExceptionFilter calls of this process change nothing.
// False when the patch could not be written (nothing was changed then).
bool LockExceptionFilter();

// The dump path for the current local time: <program folder>DumpFile\Korvadin_%Y%m%d_%H%M%S.dmp;
// the folder is created. Empty when it cannot be built.
std::wstring CrashDumpPath();

// Installs CrashDumpFilter and routes escaped C++ exceptions (terminate, the
// window layer's stopped exceptions) to the dump writer. The main program also
// locks the filter.
void InstallCrashDumpWriter(bool lockFilter);

// A dump for a C++ exception that was stopped at a callback boundary.
void WriteDumpForEscapedException();
