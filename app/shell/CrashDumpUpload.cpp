/*
 * Sends the crash dumps in a folder to a collector as multipart form posts. UploadDumpFiles lists
 * the suitable files, then uploads and deletes them one by one. For each file, UploadCrashDump
 * builds the form text before and after the dump, announces the total length, and streams head,
 * file and tail in that order. The boundary in the header and in the body must be the same, so all
 * the builders receive one constant.
 */
#include "CrashDumpUpload.h"

#include <wininet.h>

#include <vector>

const char* const kDumpUploadBoundary = "---------------------------7b4a6d158c9";

namespace {

// The form's texts go in the thread's ANSI code page; every length is counted
// from these bytes.
std::string Ansi(const std::wstring& text) {
    // WideCharToMultiByte treats a length of zero as an error, so empty text is answered here.
    if (text.empty()) return std::string();
    // The first call only measures. As the length is passed explicitly, the count includes no
    // terminating null.
    int n = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                  nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                              nullptr);
    return out;
}

// Widens byte by byte, which is right only for plain ASCII such as the boundary.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The closing line break puts the next delimiter at the start of its own line, as multipart
// requires.
std::wstring Field(const std::wstring& delimiter, const wchar_t* name, const std::wstring& value) {
    return delimiter + L"\r\nContent-Disposition: form-data; name=\"" + name + L"\"\r\n\r\n" + value + L"\r\n";
}

// Owns one WinINet handle, null allowed. Locals are destroyed in reverse order, so the request
// closes before its connection, and that before the session.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET h) : h(h) {}
    ~InternetHandle() {
        if (h) ::InternetCloseHandle(h);
    }
    HINTERNET h;
};

}  // namespace

std::string BuildUploadHead(const std::string& boundary, const std::wstring& fileName, const DumpUploadForm& form) {
    std::wstring delimiter = L"--" + Wide(boundary);
    std::wstring text = Field(delimiter, L"product", L"6613") + Field(delimiter, L"name", L"korvadin") +
                        Field(delimiter, L"version", form.version) + Field(delimiter, L"module", L"dumpmodule");
    // Ends with the blank line that closes the part's headers; the raw bytes of the dump follow
    // directly.
    text += delimiter + L"\r\nContent-Disposition: form-data; name=\"fdump\"; filename=\"" + fileName +
            L"\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    return Ansi(text);
}

std::string BuildUploadTail(const std::string& boundary, const DumpUploadForm& form) {
    std::wstring delimiter = L"--" + Wide(boundary);
    // The first line break ends the dump's bytes, and the two hyphens after the last delimiter
    // mark the end of the form.
    std::wstring text = L"\r\n" + Field(delimiter, L"memo", form.programPath) + delimiter + L"--\r\n";
    return Ansi(text);
}

std::wstring BuildUploadContentType(const std::string& boundary) {
    return L"Content-Type: multipart/form-data; boundary=" + Wide(boundary) + L"\r\n";
}

bool UploadCrashDump(const std::wstring& collector, const std::wstring& path, const std::wstring& fileName,
                     const DumpUploadForm& form) {
    // Sharing for reading only keeps writers out, so the size measured next still holds while the
    // file is sent.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    ::GetFileSizeEx(file, &size);
    std::string head = BuildUploadHead(kDumpUploadBoundary, fileName, form);
    std::string tail = BuildUploadTail(kDumpUploadBoundary, form);
    std::vector<char> buffer(65536);
    bool ok = false;

    URL_COMPONENTSW url = {};
    url.dwStructSize = sizeof url;
    wchar_t host[256] = {};
    url.lpszHostName = host;
    // One less than the array, leaving room for the terminating null.
    url.dwHostNameLength = 255;
    // Only scheme, host and port are taken from the collector's address; the request path is fixed
    // below.
    if (::InternetCrackUrlW(collector.c_str(), 0, 0, &url) && host[0]) {
        bool secure = url.nScheme == INTERNET_SCHEME_HTTPS;
        InternetHandle internet(::InternetOpenW(L"Dovrane", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
        InternetHandle connection(internet.h ? ::InternetConnectW(internet.h, host, url.nPort, nullptr, nullptr,
                                                                   INTERNET_SERVICE_HTTP, 0, 0)
                                             : nullptr);
        DWORD flags = INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_CACHE_WRITE | (secure ? INTERNET_FLAG_SECURE : 0);
        InternetHandle request(connection.h ? ::HttpOpenRequestW(connection.h, L"POST", L"/collector/dump", nullptr,
                                                                  nullptr, nullptr, flags, 0)
                                            : nullptr);
        if (request.h) {
            std::wstring type = BuildUploadContentType(kDumpUploadBoundary);
            ::HttpAddRequestHeadersW(request.h, type.c_str(), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW);
            INTERNET_BUFFERSW announce = {};
            announce.dwStructSize = sizeof announce;
            // Must equal the bytes written below: a head of 600, a dump of 70000 and a tail of 200
            // announce 70800.
            announce.dwBufferTotal = static_cast<DWORD>(head.size() + tail.size() + size.QuadPart);
            if (::HttpSendRequestExW(request.h, &announce, nullptr, 0, 0)) {
                DWORD written = 0;
                bool sent = ::InternetWriteFile(request.h, head.data(), static_cast<DWORD>(head.size()), &written) != 0;
                DWORD got = 0;
                // The dump goes out in pieces of at most 65536 bytes, so 70000 bytes take two
                // rounds, 65536 and 4464. A failed write ends the loop.
                while (sent && ::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got)
                    sent = ::InternetWriteFile(request.h, buffer.data(), got, &written) != 0;
                sent = sent && ::InternetWriteFile(request.h, tail.data(), static_cast<DWORD>(tail.size()), &written);
                // Stands on the left of the && so that the request is ended even after a failed
                // write.
                ok = ::HttpEndRequestW(request.h, nullptr, 0, 0) && sent;
                DWORD read = 0;
                // Reads the reply to its end and discards it; the result is already settled.
                while (::InternetReadFile(request.h, buffer.data(), static_cast<DWORD>(buffer.size()), &read) && read) {
                }
            }
        }
    }
    ::CloseHandle(file);
    return ok;
}

void UploadDumpFiles(const std::wstring& collector, const std::wstring& dumpFolder, const DumpUploadForm& form) {
    // Without a collector nothing is searched or deleted, so the dumps stay where they are.
    if (collector.empty()) return;
    std::wstring folder = dumpFolder;
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"*.dmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> names;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // A nonzero high part means 4 GB or more. Files skipped here are neither sent nor deleted.
        if (found.nFileSizeHigh != 0 || found.nFileSizeLow >= kDumpUploadLimit) continue;
        names.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // Runs on the collected names, so files are deleted only after the search is closed.
    for (const std::wstring& name : names) {
        UploadCrashDump(collector, folder + name, name, form);
        ::DeleteFileW((folder + name).c_str());
    }
}
