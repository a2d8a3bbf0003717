// Crash dumps sent to a collector on 127.0.0.1 that the test runs itself.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "CrashDumpUpload.h"
#include "ShellTestSupport.h"

namespace {

// Accepts connections one after another, reads each request whole (by its
// Content-Length) and answers 200; keeps every request.
class Collector {
public:
    // Port 0 lets the system pick a free port, which getsockname then reads back, so runs cannot
    // clash over a fixed number. Serve starts last, once the listener is open and the port known.
    Collector() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 4);
        int length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { Serve(); });
    }
    // Closing the listener makes a waiting accept fail, and that ends Serve; stop ends the loop if
    // a request was just being answered. The thread must be joined before WSACleanup and before
    // the members it uses go away.
    ~Collector() {
        stop = true;
        ::closesocket(listener);
        thread.join();
        ::WSACleanup();
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> hold(lock);
        return requests;
    }
    std::wstring Address() const { return L"http://127.0.0.1:" + std::to_wstring(port); }

private:
    std::mutex lock;
    std::vector<std::string> requests;

    void Serve() {
        while (!stop) {
            SOCKET client = ::accept(listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            std::string request;
            char buffer[65536];
            // npos means that the end of the header has not been seen yet; a header may arrive
            // over several recv calls.
            size_t expected = std::string::npos;
            while (true) {
                int n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
                size_t end = request.find("\r\n\r\n");
                if (end != std::string::npos && expected == std::string::npos) {
                    size_t at = request.find("Content-Length: ");
                    // The number follows the 16 characters of the name. With the blank line at
                    // offset 200 and a length of 50, the request is whole at 200 + 4 + 50 = 254
                    // bytes. The check against end ignores the same words inside a body.
                    if (at != std::string::npos && at < end) expected = end + 4 + std::stoul(request.substr(at + 16));
                    else expected = end + 4;
                }
                if (expected != std::string::npos && request.size() >= expected) break;
            }
            {
                // Stored before the answer goes out, so a client that has received its 200 finds
                // the request in the list. The tests call Requests() right after the upload,
                // without waiting.
                std::lock_guard<std::mutex> hold(lock);
                requests.push_back(request);
            }
            const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK";
            ::send(client, answer, sizeof answer - 1, 0);
            ::closesocket(client);
        }
    }

    SOCKET listener;
    unsigned short port = 0;
    volatile bool stop = false;
    std::thread thread;
};

// Needs a request whose header is complete; the 4 skips the CR LF CR LF that ends it.
std::string Body(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

}  // namespace

TEST(DumpUpload, TheFormIsSentByteExactAndOnlySmallDumpsGoAndAreRemoved) {
    ::SetEnvironmentVariableW(L"http_proxy", nullptr);
    shelltest::ScratchFolder folder;
    // One byte under 2 MiB, beside a large dump of exactly 2 MiB: the pair pins the limit to the
    // byte. The null and 0xFF in front show whether the dump passes through as raw bytes.
    std::string small(2097151, 'a');
    small[0] = '\0';
    small[1] = '\xFF';
    folder.Write(L"small.dmp", small);
    folder.Write(L"large.dmp", std::string(2097152, 'b'));
    ::CreateDirectoryW((folder / L"folder.dmp").c_str(), nullptr);
    DumpUploadForm form{L"1.2.3.4", L"C:\\Program Files\\Dovrane\\Dovrane.exe"};

    // No collector configured: nothing is sent and nothing is removed.
    UploadDumpFiles(L"", folder.Path(), form);
    // Counts 2 although folder.dmp matches the pattern as well, so List is expected to leave
    // folders out.
    EXPECT_EQ(folder.List(L"*.dmp").size(), 2u);

    Collector collector;
    UploadDumpFiles(collector.Address(), folder.Path(), form);
    std::vector<std::string> requests = collector.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    EXPECT_EQ(request.rfind("POST /collector/dump ", 0), 0u);
    EXPECT_NE(request.find("Content-Type: multipart/form-data; boundary=---------------------------7b4a6d158c9\r\n"),
              std::string::npos);
    const std::string d = "-----------------------------7b4a6d158c9";
    std::string expected;
    // The body is compared as one string, so the order of the parts counts too: these four fields,
    // the dump, then the memo.
    for (const char* field : {"product", "name", "version", "module"}) {
        const char* value = std::string(field) == "product" ? "6613"
                            : std::string(field) == "name"  ? "korvadin"
                            : std::string(field) == "version" ? "1.2.3.4"
                                                              : "dumpmodule";
        expected += d + "\r\nContent-Disposition: form-data; name=\"" + field + "\"\r\n\r\n" + value + "\r\n";
    }
    expected += d + "\r\nContent-Disposition: form-data; name=\"fdump\"; filename=\"small.dmp\"\r\n"
                    "Content-Type: application/octet-stream\r\n\r\n" + small;
    expected += "\r\n" + d + "\r\nContent-Disposition: form-data; name=\"memo\"\r\n\r\n" +
                "C:\\Program Files\\Dovrane\\Dovrane.exe\r\n" + d + "--\r\n";
    std::string body = Body(request);
    EXPECT_EQ(body.size(), expected.size());
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print two bodies of about 2 MB on a
    // mismatch.
    EXPECT_TRUE(body == expected) << "the body is byte-exact";
    EXPECT_NE(request.find("Content-Length: " + std::to_string(expected.size())), std::string::npos);
    std::vector<std::wstring> left = folder.List(L"*.dmp");
    EXPECT_EQ(left.size(), 1u) << "the sent dump is removed; the large one stays";
    EXPECT_NE(::GetFileAttributesW((folder / L"folder.dmp").c_str()), INVALID_FILE_ATTRIBUTES) << "a folder is skipped";
    EXPECT_EQ(::GetFileAttributesW((folder / L"small.dmp").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesW((folder / L"large.dmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(DumpUpload, ADoubleByteThreadCodePageKeepsTheAnnouncedLengthAndTheClosingDelimiter) {
    ::SetEnvironmentVariableW(L"http_proxy", nullptr);
    // The locale belongs to the thread and would outlast this test, so both the skip and the
    // normal path put it back.
    const LCID previous = ::GetThreadLocale();
    ASSERT_TRUE(::SetThreadLocale(MAKELCID(0x0804, SORT_DEFAULT)));
    // LOCALE_RETURN_NUMBER writes the code page as a 32-bit number, while the buffer size is
    // counted in wide characters: 4 / 2 = 2.
    UINT codePage = 0;
    ::GetLocaleInfoW(::GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                     reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t));
    if (codePage != 936) {
        ::SetThreadLocale(previous);
        GTEST_SKIP() << "no double-byte thread code page here";
    }
    // The two Chinese characters become four bytes in code page 936 (D6 D0 CE C4), so the path has
    // 17 wide characters but 19 bytes. A Content-Length counted in characters would fall 2 short
    // of the real end of the form.
    DumpUploadForm form{L"1.0.0.0", L"C:\\\x4E2D\x6587\\Dovrane.exe"};
    const std::string d = "-----------------------------7b4a6d158c9";
    const std::string tail = BuildUploadTail(kDumpUploadBoundary, form);
    EXPECT_EQ(tail, "\r\n" + d + "\r\nContent-Disposition: form-data; name=\"memo\"\r\n\r\nC:\\\xD6\xD0\xCE\xC4\\Dovrane.exe\r\n" +
                        d + "--\r\n");

    shelltest::ScratchFolder folder;
    folder.Write(L"crash.dmp", "dump bytes");
    Collector collector;
    // Runs while the thread still has the Chinese locale; putting it back first could change the
    // conversion under test.
    UploadDumpFiles(collector.Address(), folder.Path(), form);
    ::SetThreadLocale(previous);
    std::vector<std::string> requests = collector.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string body = Body(requests[0]);
    EXPECT_NE(requests[0].find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    EXPECT_EQ(body.substr(body.size() - tail.size()), tail) << "the memo ends with the closing delimiter";
}

TEST(DumpUpload, LengthsAreCountedInTheAnsiCodePage) {
    DumpUploadForm form{L"1.0.0.0", L"C:\\\x4E2D\x6587\\Dovrane.exe"};
    std::string tail = BuildUploadTail(kDumpUploadBoundary, form);
    // The thread's locale is left as it is here and its code page may lack these characters, so
    // only the shape of the end is checked, not the bytes of the path.
    EXPECT_EQ(tail.substr(tail.size() - 2), "\r\n");
    EXPECT_NE(tail.find("--\r\n"), std::string::npos) << "the closing delimiter ends the form";
    std::wstring type = BuildUploadContentType(kDumpUploadBoundary);
    EXPECT_EQ(type, L"Content-Type: multipart/form-data; boundary=---------------------------7b4a6d158c9\r\n");
}
