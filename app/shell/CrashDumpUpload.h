#pragma once
// Sending pending crash dumps to the crash collector as an HTTP POST of a
// multipart form, then removing them. The collector's address is a setting,
// empty by default: while it is empty nothing is sent and nothing is removed.

#include <windows.h>

#include <string>

extern const char* const kDumpUploadBoundary;
// Dumps of this size or more are neither sent nor removed.
const DWORD kDumpUploadLimit = 2097152;

struct DumpUploadForm {
    std::wstring version;      // the main program's file version, "%d.%d.%d.%d"
    std::wstring programPath;  // the main program's full path
};

// The form text before the file's bytes, and after them, in the thread's ANSI code page.
std::string BuildUploadHead(const std::string& boundary, const std::wstring& fileName, const DumpUploadForm& form);
std::string BuildUploadTail(const std::string& boundary, const DumpUploadForm& form);
std::wstring BuildUploadContentType(const std::string& boundary);

// One request to the collector ("http://host[:port]" or "https://host[:port]";
// the path is "/collector/dump"). True when the request was sent and ended well.
bool UploadCrashDump(const std::wstring& collector, const std::wstring& path, const std::wstring& fileName,
                     const DumpUploadForm& form);
// Every "*.dmp" file below the size limit in the folder: sent, then removed
// whatever the answer. Nothing at all while the collector is empty.
void UploadDumpFiles(const std::wstring& collector, const std::wstring& dumpFolder, const DumpUploadForm& form);
