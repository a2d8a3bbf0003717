#pragma once
// The file-type page's and the filter dialog's tests: scratch folders, a main
// module over the stand-in services with a skin of the test's own, and a hook
// that acts inside a modal loop.

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SkinScrollBar.h"
#include "UIMain.h"
#include "UiTestSupport.h"
#include "framework/StrelSoftBus.h"
#include "skin/SkinDialog.h"
#include "model/FileTypeSetting.h"
#include "wnd/Image.h"

namespace filetypetest {

inline std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.rfind(L'\\') + 1);
}

inline std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += static_cast<char>(c);
    return out;
}

// A new folder under the temporary folder; its files go with it.
class Scratch {
public:
    Scratch() {
        static LONG counter = 0;
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        // Process ids come back in later runs: a folder a killed run left behind is not reused.
        do {
            m_path = std::wstring(temp) + L"varnis_ftp_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                     std::to_wstring(::InterlockedIncrement(&counter)) + L"\\";
        } while (!::CreateDirectoryW(m_path.c_str(), nullptr) && ::GetLastError() == ERROR_ALREADY_EXISTS);
    }
    ~Scratch() {
        WIN32_FIND_DATAW found;
        HANDLE find = ::FindFirstFileW((m_path + L"*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ::DeleteFileW((m_path + found.cFileName).c_str());
            } while (::FindNextFileW(find, &found));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(m_path.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::wstring& Path() const { return m_path; }
    void Write(const std::wstring& name, const std::string& bytes) const {
        FILE* f = _wfopen((m_path + name).c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    std::string Read(const std::wstring& name) const {
        FILE* f = _wfopen((m_path + name).c_str(), L"rb");
        if (!f) return std::string();
        std::string bytes;
        char b[4096];
        size_t n;
        while ((n = fread(b, 1, sizeof b, f)) > 0) bytes.append(b, n);
        fclose(f);
        return bytes;
    }
    bool Exists(const std::wstring& name) const {
        return ::GetFileAttributesW((m_path + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    void CopyIn(const std::wstring& source, const std::wstring& name) const {
        ASSERT_TRUE(::CopyFileW(source.c_str(), (m_path + name).c_str(), FALSE));
    }

private:
    std::wstring m_path;
};

// Runs `action` once from inside whatever message loop runs next (a modal
// dialog's), as soon as `ready` holds; gives up after `timeoutMs`.
class LoopHook {
public:
    LoopHook(std::function<bool()> ready, std::function<void()> action, DWORD timeoutMs = 10000)
        : m_ready(std::move(ready)), m_action(std::move(action)), m_deadline(::GetTickCount() + timeoutMs) {
        Current() = this;
        m_timer = ::SetTimer(nullptr, 0, 30, &LoopHook::Tick);
    }
    ~LoopHook() {
        if (m_timer) ::KillTimer(nullptr, m_timer);
        Current() = nullptr;
    }
    bool Ran() const { return m_ran; }

private:
    static LoopHook*& Current() {
        static LoopHook* current = nullptr;
        return current;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        LoopHook* hook = Current();
        if (!hook || hook->m_ran || hook->m_busy) return;
        if (!hook->m_ready() && static_cast<LONG>(::GetTickCount() - hook->m_deadline) < 0) return;
        hook->m_busy = true;
        hook->m_ran = true;
        ::KillTimer(nullptr, hook->m_timer);
        hook->m_timer = 0;
        hook->m_action();
        hook->m_busy = false;
    }
    std::function<bool()> m_ready;
    std::function<void()> m_action;
    DWORD m_deadline;
    UINT_PTR m_timer = 0;
    bool m_ran = false;
    bool m_busy = false;
};

// The message boxes of this thread closed as they appear, counted.
class MessageBoxCloser {
public:
    MessageBoxCloser() {
        Current() = this;
        m_timer = ::SetTimer(nullptr, 0, 30, &MessageBoxCloser::Tick);
    }
    ~MessageBoxCloser() {
        ::KillTimer(nullptr, m_timer);
        Current() = nullptr;
    }
    int Closed() const { return m_closed; }
    std::wstring LastText() const { return m_lastText; }
    const std::vector<std::wstring>& Texts() const { return m_texts; }

private:
    static MessageBoxCloser*& Current() {
        static MessageBoxCloser* current = nullptr;
        return current;
    }
    static BOOL CALLBACK Each(HWND window, LPARAM) {
        wchar_t name[32] = {};
        ::GetClassNameW(window, name, 32);
        MessageBoxCloser* self = Current();
        if (!self || lstrcmpW(name, L"#32770") != 0 || !::IsWindowVisible(window)) return TRUE;
        // A message box has the static text of its body (id 0xFFFF).
        HWND text = ::GetDlgItem(window, 0xFFFF);
        if (!text) return TRUE;
        wchar_t body[512] = {};
        ::GetWindowTextW(text, body, 512);
        self->m_lastText = body;
        self->m_texts.push_back(body);
        ++self->m_closed;
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        ::EnumThreadWindows(::GetCurrentThreadId(), &MessageBoxCloser::Each, 0);
    }
    UINT_PTR m_timer = 0;
    int m_closed = 0;
    std::wstring m_lastText;
    std::vector<std::wstring> m_texts;
};

// The four looks of a dialog ("Main", "Over", "Down", "Disabled" of its section,
// written as <prefix>main.png and so on): a light panel with a framed face for
// each control rectangle, which the buttons and combo boxes cut theirs from.
inline void WriteDialogFaces(const Scratch& folder, const std::wstring& prefix, int width, int height,
                             const std::vector<RECT>& faces) {
    const wchar_t* names[] = {L"main.png", L"over.png", L"down.png", L"disabled.png"};
    const COLORREF fills[] = {RGB(214, 226, 244), RGB(232, 240, 252), RGB(180, 198, 228), RGB(226, 226, 226)};
    for (int look = 0; look < 4; ++look) {
        HDC screen = ::GetDC(nullptr);
        HBITMAP picture = ::CreateCompatibleBitmap(screen, width, height);
        HDC dc = ::CreateCompatibleDC(screen);
        ::ReleaseDC(nullptr, screen);
        HGDIOBJ old = ::SelectObject(dc, picture);
        RECT all = {0, 0, width, height};
        HBRUSH panel = ::CreateSolidBrush(RGB(244, 246, 250)), face = ::CreateSolidBrush(fills[look]);
        HBRUSH edge = ::CreateSolidBrush(look == 3 ? RGB(170, 170, 170) : RGB(90, 120, 170));
        ::FillRect(dc, &all, panel);
        for (const RECT& r : faces) {
            ::FillRect(dc, &r, face);
            ::FrameRect(dc, &r, edge);
        }
        ::DeleteObject(panel);
        ::DeleteObject(face);
        ::DeleteObject(edge);
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
        wnd::SavePng(picture, folder.Path() + prefix + names[look]);
        ::DeleteObject(picture);
    }
}

// The list spec of a check-box tree list with the Type and Description widths.
inline std::string TreeListSpec() { return "0,,,,,,,,,,,,,,,,120,200,CheckBox"; }

// A main module over the stand-in services whose main window's skin is `skin`
// (the whole description) and whose file-type files live in a folder of the test's own.
class MainModuleTest : public ::testing::Test {
protected:
    void Start(const std::string& skin) {
        WriteFaces(skinFolder);
        skinFolder.Write(L"skin.ini", skin);
        StartOn(skinFolder.Path());
    }
    // The program's own skin, with its English texts.
    void StartOnDefaultSkin() {
        services.CopyIn(ProgramFolder() + L"English.cfg", L"English.cfg");
        StartOn(ProgramFolder() + L"skins\\default\\");
    }
    void StartOn(const std::wstring& folder) {
        services.CopyIn(ProgramFolder() + L"Tarrowin.dll", L"Tarrowin.dll");
        services.Write(L"Tarrowin.dll.cfg", "[Tarrowin]\r\nCurrentSkinPath=" + Narrow(folder) + "\r\nSkinPath=" +
                                                Narrow(folder) + "\r\n" + storedSettings);
        CFileTypeSetting::SetSettingsFolder(settings.Path());
        // The skinned scroll bars are ready for the program's windows, as the application makes them.
        SkinSB_InitializeApp();
        // The skin file is process-wide once a dialog used one: this test's becomes current.
        nsSkin::CSkinDialog current(0u, nullptr);
        nsSkin::CSkinDialog::SetSkin(current, folder + L"skin.ini", L"MainDlg");
        bus = new CStrelSoftBus;
        ASSERT_TRUE(LoadModuleLibrary(bus, strel::MID_Tarrowin, (services.Path() + L"Tarrowin.dll").c_str()));
        if (withVersionService) {
            // The version service with the values the program ships.
            services.CopyIn(ProgramFolder() + L"Tessaly.dll", L"Tessaly.dll");
            services.Write(L"Tessaly.dll.cfg", uitest::ReadFileBytes(ProgramFolder() + L"Tessaly.dll.cfg") + versionValues);
            ASSERT_TRUE(LoadModuleLibrary(bus, strel::MID_Tessaly, (services.Path() + L"Tessaly.dll").c_str()));
        }
        ASSERT_EQ(bus->InitModules(), S_OK);
        module = new CUIMain(ProgramFolder());
        module->SetBus(bus);
        module->SetId(strel::MID_UIMain);
        ASSERT_EQ(module->Initialize(), S_OK);
        uitest::Pump(50);
    }
    // Set before starting: the bus also holds the version service.
    bool withVersionService = false;
    // Lines added to the shipped version values' section.
    std::string versionValues;
    // The images the skin names, written before the module starts.
    virtual void WriteFaces(const Scratch&) {}
    // Ends the module (the pages save their files as they go).
    void Stop() {
        if (module) {
            module->Uninitialize();
            delete module;
            module = nullptr;
        }
        if (bus) {
            bus->UninitModules();
            bus->Release();
            bus = nullptr;
        }
    }
    void TearDown() override {
        Stop();
        SkinSB_UninitializeApp();
        CFileTypeSetting::SetSettingsFolder(ProcessSettingsFolder().Path());
    }

public:
    // Every test of the program keeps its file-type files out of the program folder.
    static const Scratch& ProcessSettingsFolder() {
        static Scratch folder;
        return folder;
    }

protected:
    Scratch skinFolder, services, settings;
    // More of the settings file (whole sections) as the module starts.
    std::string storedSettings;
    CStrelSoftBus* bus = nullptr;
    CUIMain* module = nullptr;
};

}  // namespace filetypetest
