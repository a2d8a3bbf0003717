/*
 * Writes a minidump when the process crashes or a C++ exception escapes. Both routes end in
 * CrashDumpFilter, which asks for a time-stamped path and writes the file: the system calls it
 * with real exception pointers, while the terminate and stopped-exception handlers call it with a
 * record made up on the spot. InstallCrashDumpWriter hooks up all the routes.
 */
#include "CrashDump.h"

#include <dbghelp.h>

#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <exception>

#include "framework/ModuleDir.h"
#include "wnd/Guard.h"

namespace {

// The one-argument routine SetUnhandledExceptionFilter jumps to once locked.
LPTOP_LEVEL_EXCEPTION_FILTER WINAPI IgnoreFilterChange(LPTOP_LEVEL_EXCEPTION_FILTER) { return nullptr; }

// A code of our own for dumps of C++ exceptions ("C++" in the low bytes).
const DWORD kEscapedCppException = 0xE0432B2B;

void DumpEscapedException() {
    // No system exception record is at hand here, so the dump carries the registers of this call,
    // and its stack leads back to the handler that was reached.
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_FULL;
    ::RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = kEscapedCppException;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
#if defined(_M_IX86) || defined(__i386__)
    record.ExceptionAddress = reinterpret_cast<void*>(context.Eip);
#endif
    EXCEPTION_POINTERS pointers = {&record, &context};
    CrashDumpFilter(&pointers);
}

void TerminateWithDump() {
    DumpEscapedException();
    // A terminate handler must not return.
    std::abort();
}

void OnStoppedException(const char*, const char*) { DumpEscapedException(); }

}  // namespace

std::wstring CrashDumpPath() {
    std::wstring folder = GetModuleDir(nullptr, true);
    if (folder.empty()) return std::wstring();
    folder += L"DumpFile\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    wchar_t name[64] = {};
    time_t now = time(nullptr);
    struct tm local = {};
    if (localtime_s(&local, &now) != 0) return std::wstring();
    if (!wcsftime(name, 64, L"Korvadin_%Y%m%d_%H%M%S.dmp", &local)) return std::wstring();
    std::wstring path = folder + name;
    // The system's path limit; a longer path is not attempted.
    if (path.size() >= MAX_PATH) return std::wstring();
    return path;
}

bool WriteMiniDump(const std::wstring& path, EXCEPTION_POINTERS* pointers) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    // Names the calling thread as the faulting one, so this has to run on the thread that raised
    // the exception.
    exception.ThreadId = ::GetCurrentThreadId();
    exception.ExceptionPointers = pointers;
    exception.ClientPointers = TRUE;
    BOOL written = ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file, MiniDumpNormal,
                                       pointers ? &exception : nullptr, nullptr, nullptr);
    ::CloseHandle(file);
    return written != FALSE;
}

LONG WINAPI CrashDumpFilter(EXCEPTION_POINTERS* pointers) {
    std::wstring path = CrashDumpPath();
    if (!path.empty()) WriteMiniDump(path, pointers);
    // Lets the system's normal crash handling continue after the dump.
    return EXCEPTION_CONTINUE_SEARCH;
}

bool LockExceptionFilter() {
    HMODULE kernel = ::LoadLibraryW(L"kernel32.dll");
    if (!kernel) return false;
    auto* target = reinterpret_cast<unsigned char*>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetUnhandledExceptionFilter")));
    if (!target) return false;
    unsigned char jump[5] = {0xE9};
    // The jump counts from the end of its own five bytes: with the target at 0x1000 and the
    // routine at 0x3000 it is 0x3000 - 0x1005 = 0x1FFB.
    INT_PTR displacement = reinterpret_cast<INT_PTR>(reinterpret_cast<void*>(&IgnoreFilterChange)) -
                           (reinterpret_cast<INT_PTR>(target) + 5);
    int32_t relative = static_cast<int32_t>(displacement);
    memcpy(jump + 1, &relative, 4);
    DWORD oldProtection = 0;
    if (!::VirtualProtect(target, sizeof jump, PAGE_EXECUTE_READWRITE, &oldProtection)) return false;
    SIZE_T written = 0;
    BOOL ok = ::WriteProcessMemory(::GetCurrentProcess(), target, jump, sizeof jump, &written);
    DWORD ignored = 0;
    ::VirtualProtect(target, sizeof jump, oldProtection, &ignored);
    ::FlushInstructionCache(::GetCurrentProcess(), target, sizeof jump);
    return ok && written == sizeof jump;
}

void InstallCrashDumpWriter(bool lockFilter) {
    ::SetUnhandledExceptionFilter(CrashDumpFilter);
    // Must come after our own filter is set, since later calls change nothing. The result is
    // ignored because dumps are written without the lock too.
    if (lockFilter) LockExceptionFilter();
    std::set_terminate(TerminateWithDump);
    wnd::SetStoppedExceptionHandler(OnStoppedException);
}

void WriteDumpForEscapedException() { DumpEscapedException(); }
