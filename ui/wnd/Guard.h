#pragma once
// A C++ exception that reaches a Win32 callback ends the process with this
// toolchain, so every callback runs its body through Guarded.

#include <windows.h>

#include <exception>

namespace wnd {

void ReportEscapedException(const char* where, const char* what);
// Called after the report of every stopped exception; the main program writes
// a crash dump there.
typedef void (*StoppedExceptionHandler)(const char* where, const char* what);
void SetStoppedExceptionHandler(StoppedExceptionHandler handler);

template <class Body, class Result>
Result Guarded(const char* where, Result fallback, Body&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        ReportEscapedException(where, e.what());
    } catch (...) {
        ReportEscapedException(where, "unknown exception");
    }
    return fallback;
}

}  // namespace wnd
