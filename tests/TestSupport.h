#pragma once
// Paths of test fixtures and scratch files, as the test program's platform spells them.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace testsupport {

inline std::string FixturePath(const std::string& relative) {
    std::string path = VARNIS_FIXTURES;
#ifdef _WIN32
    path += "\\";
    for (char c : relative) path += (c == '/') ? '\\' : c;
#else
    path += "/" + relative;
#endif
    return path;
}

// A scratch folder of this test program, emptied by nothing: names carry the process id.
inline std::string ScratchPath(const std::string& name) {
#ifdef _WIN32
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "varnis_" + std::to_string(GetCurrentProcessId()) + "_" + name;
#else
    return "/tmp/varnis_" + std::to_string(getpid()) + "_" + name;
#endif
}

// Pins the local time zone to UTC, so that local-time conversions give fixed results.
inline void PinTimeZoneToUtc() {
#ifdef _WIN32
    _putenv_s("TZ", "UTC0");
    _tzset();
#else
    setenv("TZ", "UTC", 1);
    tzset();
#endif
}

inline bool FixtureExists(const std::string& relative) {
    FILE* f = std::fopen(FixturePath(relative).c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace testsupport
