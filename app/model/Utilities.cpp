/*
 * Converts names, sizes and ANSI text, asks Windows about files and volumes, and searches
 * comma-separated lists. The functions keep no state between calls, and only IsInCommaList builds
 * on another one, SplitString. A failed Windows call shows in the result as an empty string, -1 or
 * false, so callers have to test for it.
 */
#include "model/Utilities.h"

#include <shellapi.h>

#include <cstdio>
#include <cwchar>

#include "varnis/FileNode.h"

std::wstring GetNodeNameText(const FileNode* node) {
    if (!node) return std::wstring();
    const FileNodeName& name = node->name;
    if (!name.bytes || name.length == 0) return std::wstring();
    try {
        if (name.narrow) {
            // Stops at the first zero byte or at the stored length, whichever is first.
            const char* bytes = reinterpret_cast<const char*>(name.bytes);
            size_t n = 0;
            while (n < name.length && bytes[n]) ++n;
            if (n == 0) return std::wstring();
            // This call only measures. Given an explicit length, the count includes no terminator,
            // so the string gets exactly the size the second call fills.
            int wide = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, static_cast<int>(n), nullptr, 0);
            if (wide <= 0) return std::wstring();
            std::wstring text(static_cast<size_t>(wide), L'\0');
            ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, static_cast<int>(n), &text[0], wide);
            return text;
        }
        // The length counts bytes, so an odd last byte is dropped: 7 bytes give 3 characters.
        size_t units = name.length / 2;
        std::wstring text;
        text.reserve(units);
        for (size_t i = 0; i < units; ++i) {
            // Joined from single bytes, low byte first, so the name buffer needs no two-byte
            // alignment.
            wchar_t c = static_cast<wchar_t>(name.bytes[2 * i] | (name.bytes[2 * i + 1] << 8));
            if (!c) break;
            text += c;
        }
        return text;
    } catch (const std::bad_alloc&) {
        // Running out of memory gives an empty name instead of an exception.
        return std::wstring();
    }
}

int64_t GetFileSizeByFind(const std::wstring& path) {
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return -1;
    ::FindClose(search);
    // The high half is widened before the shift, which would otherwise overflow 32 bits: high 1
    // and low 0 give 4294967296.
    return static_cast<int64_t>((static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
}

std::wstring FormatByteSize(int64_t bytes) {
    wchar_t text[64];
    // Negative sizes, such as the -1 from GetFileSizeByFind, read as zero. Further on, 1023 gives
    // "1023 bytes" and 1536 gives "1.50 KB".
    if (bytes <= 0)
        _snwprintf(text, 64, L"%d byte", 0);
    else if (bytes < 1024)
        _snwprintf(text, 64, L"%d bytes", static_cast<int>(bytes));
    else if (bytes < 1048576)
        _snwprintf(text, 64, L"%.2f KB", static_cast<double>(bytes) / 1024.0);
    else if (bytes < 1073741824)
        _snwprintf(text, 64, L"%.2f MB", static_cast<double>(bytes) / 1048576.0);
    else
        _snwprintf(text, 64, L"%.2f GB", static_cast<double>(bytes) / 1073741824.0);
    // _snwprintf adds no terminator when the text fills the buffer.
    text[63] = 0;
    return text;
}

std::string ToAnsiString(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string narrow(static_cast<size_t>(n), '\0');
    if (::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n, nullptr,
                              nullptr) != n)
        return std::string();
    return narrow;
}

std::wstring FromAnsiString(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n) != n)
        return std::wstring();
    return wide;
}

bool GetDiskSpace(const std::wstring& folder, uint64_t& freeBytes, uint64_t& totalBytes) {
    ULARGE_INTEGER available = {}, total = {}, free = {};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free)) return false;
    // This is the space open to the calling user, which a quota can make smaller than `free`.
    freeBytes = available.QuadPart;
    totalBytes = total.QuadPart;
    return true;
}

bool GetDisplayName(const std::wstring& path, std::wstring& name) {
    SHFILEINFOW info = {};
    if (!::SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME)) return false;
    info.szDisplayName[MAX_PATH - 1] = 0;
    name = info.szDisplayName;
    return !name.empty();
}

bool GetFileSystemName(const std::wstring& root, std::wstring& name) {
    wchar_t fileSystem[MAX_PATH + 1] = {};
    BOOL ok = ::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH + 1);
    // On failure the caller's `name` keeps its old value.
    if (ok) name = fileSystem;
    return ok != FALSE;
}

std::list<std::wstring>& SplitString(std::list<std::wstring>& out, const wchar_t* text, wchar_t separator) {
    if (!text) return out;
    const wchar_t* start = text;
    for (const wchar_t* p = text;; ++p) {
        if (*p == separator || *p == 0) {
            // An empty piece is skipped, so "a,,b" gives "a" and "b"; spaces are kept.
            if (p > start) out.emplace_back(start, p);
            if (*p == 0) break;
            start = p + 1;
        }
    }
    return out;
}

bool IsInCommaList(const std::wstring& list, const wchar_t* name) {
    if (!name) return true;
    std::list<std::wstring> entries;
    SplitString(entries, list.c_str(), L',');
    // The entries are never empty, so an empty name finds no match.
    for (const std::wstring& entry : entries)
        if (entry == name) return true;
    return false;
}
