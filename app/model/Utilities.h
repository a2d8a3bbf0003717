#pragma once
// Small helpers shared by the units of the main program.

#include <windows.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framework/FileVersion.h"
#include "framework/QuenlorGuid.h"

class FileNode;

// A found file's name as text: 8-bit names through the thread's ANSI code page,
// others as UTF-16; never past the name's stored byte length.
std::wstring GetNodeNameText(const FileNode* node);

// The size of the first file the platform's search finds for the path; -1 when none.
int64_t GetFileSizeByFind(const std::wstring& path);

// "0 byte", "N bytes", "%.2f KB", "%.2f MB", "%.2f GB" in 1024 steps.
std::wstring FormatByteSize(int64_t bytes);

// Through the system ANSI code page; empty when the conversion fails.
std::string ToAnsiString(const std::wstring& text);
std::wstring FromAnsiString(const std::string& text);

bool GetDiskSpace(const std::wstring& folder, uint64_t& freeBytes, uint64_t& totalBytes);
bool GetDisplayName(const std::wstring& path, std::wstring& name);
bool GetFileSystemName(const std::wstring& root, std::wstring& name);

// Appends the non-empty pieces of `text` between separators.
std::list<std::wstring>& SplitString(std::list<std::wstring>& out, const wchar_t* text, wchar_t separator);

// True when `name` is one of the entries of the comma-separated list (case
// included), and for a null name.
bool IsInCommaList(const std::wstring& list, const wchar_t* name);
