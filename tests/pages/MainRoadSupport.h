#pragma once
// The main road's driver: the program's module on the shipped skin over the
// stand-in services, and a list of steps, each a condition to wait for and an
// action, run from a thread timer so that they go on inside whatever modal loop
// the program is in (message boxes, file dialogs, the results browser). Actions
// use real input (the pointer, from a thread of their own) on controls found by
// their skin names, and answer the system's file and folder dialogs.

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DefaultSkinSupport.h"
#include "UIMain.h"
#include "UiTestSupport.h"
#include "framework/StrelSoftBus.h"
#include "skin/SkinDialog.h"
#include "skin/SkinDialogEx.h"
#include "wnd/App.h"
#include "model/FileTypeSetting.h"
#include "jobs/LoadingPage.h"
#include "jobs/RecoveryDlg.h"
#include "jobs/SavingDlg.h"

namespace road {

inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

inline std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

inline bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Every file below a folder, as paths relative to it.
inline void ListTree(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>* out) {
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListTree(folder + name + L"\\", prefix + name + L"\\", out);
        else
            out->push_back(prefix + name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}

// The file name after the last backslash.
inline std::wstring LeafName(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }

// ---- windows of this thread

inline std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

inline BOOL CALLBACK CollectVisible(HWND window, LPARAM list) {
    if (::IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

inline std::vector<HWND> ThreadWindows() {
    std::vector<HWND> windows;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectVisible, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

struct ClassSearch {
    const wchar_t* name;
    HWND found;
};

inline BOOL CALLBACK MatchClass(HWND child, LPARAM data) {
    auto* s = reinterpret_cast<ClassSearch*>(data);
    if (ClassOf(child) != s->name) return TRUE;
    s->found = child;
    return FALSE;
}

inline HWND ChildOfClass(HWND parent, const wchar_t* className) {
    ClassSearch search = {className, nullptr};
    ::EnumChildWindows(parent, MatchClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A system dialog of this thread (#32770) that `matches`.
inline HWND SystemDialog(const std::function<bool(HWND)>& matches) {
    for (HWND window : ThreadWindows())
        if (ClassOf(window) == L"#32770" && matches(window)) return window;
    return nullptr;
}

// A message box: a system dialog with the static text of its body (id 0xFFFF).
inline HWND MessageBoxWindow(std::wstring* text = nullptr) {
    HWND box = SystemDialog([](HWND w) { return ::GetDlgItem(w, 0xFFFF) != nullptr && !ChildOfClass(w, L"SysTreeView32"); });
    if (box && text) {
        wchar_t body[1024] = {};
        ::GetWindowTextW(::GetDlgItem(box, 0xFFFF), body, 1024);
        *text = body;
    }
    return box;
}

// The open and save dialogs: a file-name box (the explorer style's combo box, or the old style's edit).
inline HWND FileDialogWindow() {
    return SystemDialog([](HWND w) { return ::GetDlgItem(w, 0x47C) != nullptr || ::GetDlgItem(w, 0x480) != nullptr; });
}

inline HWND FolderDialogWindow() {
    return SystemDialog([](HWND w) { return ChildOfClass(w, L"SysTreeView32") != nullptr && !::GetDlgItem(w, 0x47C); });
}

inline void AnswerFileDialog(HWND dialog, const std::wstring& path) {
    HWND name = ::GetDlgItem(dialog, 0x47C);
    if (!name) name = ::GetDlgItem(dialog, 0x480);
    ::SetWindowTextW(name, path.c_str());
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

inline void Press(HWND dialog, int button) { ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }

// ---- real input, from a thread of its own, so the program's loops run meanwhile

class Pointer {
public:
    ~Pointer() { Wait(); }
    POINT last = {-1, -1};
    // True while the click's input is still being sent.
    bool Busy() const { return m_busy.load(); }
    void Click(POINT at) {
        Wait();
        last = at;
        m_busy = true;
        m_thread = std::thread([this, at] {
            INPUT move = uitest::MouseInput(at, 0), down = uitest::MouseInput(at, MOUSEEVENTF_LEFTDOWN),
                  up = uitest::MouseInput(at, MOUSEEVENTF_LEFTUP);
            ::SendInput(1, &move, sizeof(INPUT));
            ::Sleep(80);
            ::SendInput(1, &move, sizeof(INPUT));
            ::Sleep(80);
            ::SendInput(1, &down, sizeof(INPUT));
            ::Sleep(100);
            ::SendInput(1, &up, sizeof(INPUT));
            ::Sleep(60);
            m_busy = false;
        });
    }
    void Wait() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_busy{false};
};

inline POINT CentreOf(HWND window) {
    RECT r;
    ::GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline POINT ScreenPoint(HWND window, int x, int y) {
    POINT p = {x, y};
    ::ClientToScreen(window, &p);
    return p;
}

// ---- tree views and list views of the program (in this process)

inline std::wstring TreeText(HWND tree, HTREEITEM item) {
    wchar_t text[520] = {};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 520;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

inline HTREEITEM TreeChild(HWND tree, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageW(tree, TVM_GETNEXTITEM, item ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(item)));
}
inline HTREEITEM TreeNext(HWND tree, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
}

// The first item, depth first, whose text `matches`.
inline HTREEITEM FindTreeItem(HWND tree, const std::function<bool(const std::wstring&)>& matches,
                              HTREEITEM parent = nullptr) {
    for (HTREEITEM item = TreeChild(tree, parent); item; item = TreeNext(tree, item)) {
        if (matches(TreeText(tree, item))) return item;
        if (HTREEITEM found = FindTreeItem(tree, matches, item)) return found;
    }
    return nullptr;
}

// Every item's text, depth first, indented by its level.
inline void TreeOutline(HWND tree, HTREEITEM parent, const std::wstring& indent, std::vector<std::wstring>* out) {
    for (HTREEITEM item = TreeChild(tree, parent); item; item = TreeNext(tree, item)) {
        out->push_back(indent + TreeText(tree, item));
        TreeOutline(tree, item, indent + L"  ", out);
    }
}

inline POINT TreeItemPoint(HWND tree, HTREEITEM item) {
    ::SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    RECT r = {};
    *reinterpret_cast<HTREEITEM*>(&r) = item;
    ::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    return ScreenPoint(tree, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

inline HTREEITEM TreeSelection(HWND tree) {
    return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

inline int ListCount(HWND list) { return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

inline std::wstring ListText(HWND list, int item, int column = 0) {
    wchar_t text[520] = {};
    LVITEMW lv = {};
    lv.iSubItem = column;
    lv.pszText = text;
    lv.cchTextMax = 520;
    ::SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&lv));
    return text;
}

inline bool ListChecked(HWND list, int item) {
    UINT state = static_cast<UINT>(::SendMessageW(list, LVM_GETITEMSTATE, item, LVIS_STATEIMAGEMASK));
    return (state >> 12) == 2;
}

// A screen point on the row's check box, found by hit testing along the row.
inline bool ListCheckPoint(HWND list, int item, POINT* screen) {
    ::SendMessageW(list, LVM_ENSUREVISIBLE, item, FALSE);
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    if (!::SendMessageW(list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&bounds))) return false;
    for (int x = bounds.left; x < bounds.left + 60; ++x) {
        LVHITTESTINFO hit = {};
        hit.pt = POINT{x, (bounds.top + bounds.bottom) / 2};
        if (::SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == item &&
            (hit.flags & LVHT_ONITEMSTATEICON)) {
            *screen = ScreenPoint(list, x + 4, hit.pt.y);
            return true;
        }
    }
    return false;
}

// ---- the program on the shipped skin

// What the job dialogs report at their ends, and the folders the recovery would
// open in the shell (under Wine that leaves a shell window over the program).
struct Reports {
    static std::vector<std::wstring>& Texts() {
        static std::vector<std::wstring> texts;
        return texts;
    }
    static std::vector<std::wstring>& OpenedFolders() {
        static std::vector<std::wstring> folders;
        return folders;
    }
    static void Report(const std::wstring& text) { Texts().push_back(text); }
    static void Open(const std::wstring& folder) { OpenedFolders().push_back(folder); }
};

class Program {
public:
    Program() {
        services.Path();
        ::CopyFileW((skintest::ProgramFolder() + L"Tarrowin.dll").c_str(), (services.Path() + L"Tarrowin.dll").c_str(),
                    FALSE);
        ::CopyFileW((skintest::ProgramFolder() + L"English.cfg").c_str(), (services.Path() + L"English.cfg").c_str(),
                    FALSE);
        std::string folder = skintest::Narrow(skintest::DefaultSkinFolder());
        std::string cfg = "[Tarrowin]\r\nCurrentSkinPath=" + folder + "\r\nSkinPath=" + folder + "\r\n";
        FILE* f = _wfopen((services.Path() + L"Tarrowin.dll.cfg").c_str(), L"wb");
        if (f) {
            fwrite(cfg.data(), 1, cfg.size(), f);
            fclose(f);
        }
        // The file-type settings as shipped, in a folder of the road's own (the page writes its choices there).
        for (const wchar_t* name : {L"DefaultSetting.xml", L"RawDefaultSetting.xml"})
            ::CopyFileW((skintest::ProgramFolder() + name).c_str(), (settings.Path() + name).c_str(), FALSE);
        CFileTypeSetting::SetSettingsFolder(settings.Path());
        Reports::Texts().clear();
        Reports::OpenedFolders().clear();
        CRecoveryDlg::SetFolderOpener(&Reports::Open);
        CRecoveryDlg::SetReportSink(&Reports::Report);
        CSavingDlg::SetReportSink(&Reports::Report);
        CLoadingPage::SetReportSink(&Reports::Report);
    }
    ~Program() {
        Stop();
        CRecoveryDlg::SetFolderOpener(nullptr);
        CRecoveryDlg::SetReportSink(nullptr);
        CSavingDlg::SetReportSink(nullptr);
        CLoadingPage::SetReportSink(nullptr);
    }

    bool Start() {
        // The program's application object: the main window makes itself its main window.
        if (!wnd::CApplication::Current()) m_application.reset(new wnd::CApplication);
        // The skin file is process-wide once a dialog used one: the shipped one becomes current.
        nsSkin::CSkinDialog current(0u, nullptr);
        nsSkin::CSkinDialog::SetSkin(current, skintest::DefaultSkinFile(), L"MainDlg");
        bus = new CStrelSoftBus;
        if (!LoadModuleLibrary(bus, strel::MID_Tarrowin, (services.Path() + L"Tarrowin.dll").c_str())) return false;
        if (bus->InitModules() != S_OK) return false;
        module = new CUIMain(skintest::ProgramFolder());
        module->SetBus(bus);
        module->SetId(strel::MID_UIMain);
        if (module->Initialize() != S_OK) return false;
        uitest::Pump(200);
        return true;
    }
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

    nsSkin::CSkinDialogEx* Dialog(CUIMain::ViewId id) const {
        return module ? dynamic_cast<nsSkin::CSkinDialogEx*>(module->View(id)) : nullptr;
    }
    nsSkin::CSkinDialogEx* Main() const { return module ? &module->MainDialog() : nullptr; }
    // A dialog's window that is up and shown.
    HWND Shown(CUIMain::ViewId id) const {
        nsSkin::CSkinDialogEx* d = Dialog(id);
        return d && d->IsWindow() && ::IsWindowVisible(d->m_hWnd) ? d->m_hWnd : nullptr;
    }
    // A skin control of a dialog, shown and enabled.
    HWND Control(nsSkin::CSkinDialogEx* dialog, const wchar_t* name) const {
        if (!dialog || !dialog->IsWindow()) return nullptr;
        nsSkin::CSkinControl* control = dialog->FindControl(name);
        if (!control || !control->IsWindow() || !::IsWindowVisible(control->m_hWnd) ||
            !::IsWindowEnabled(control->m_hWnd))
            return nullptr;
        return control->m_hWnd;
    }
    HWND Control(CUIMain::ViewId id, const wchar_t* name) const { return Control(Dialog(id), name); }

    skintest::ScratchTree services{L"varnis_road_services_"}, settings{L"varnis_road_settings_"};
    std::unique_ptr<wnd::CApplication> m_application;
    CStrelSoftBus* bus = nullptr;
    CUIMain* module = nullptr;
};

// ---- steps

class Steps {
public:
    // Waits until `ready` holds (at most `timeoutMs`), then runs `action` once.
    Steps& Then(const std::string& name, std::function<bool()> ready, std::function<void()> action = nullptr,
                DWORD timeoutMs = 60000) {
        m_steps.push_back(Step{name, std::move(ready), std::move(action), timeoutMs, false, nullptr});
        return *this;
    }
    // The same, with a click that may be lost on a loaded display: while the next
    // step waits, `again` runs every few seconds (it clicks only when the first
    // click plainly did nothing, e.g. its control is still there).
    Steps& ThenClick(const std::string& name, std::function<bool()> ready, std::function<void()> action,
                     std::function<void()> again, DWORD timeoutMs = 60000) {
        m_steps.push_back(Step{name, std::move(ready), std::move(action), timeoutMs, false, std::move(again)});
        return *this;
    }
    // Waits for the program to post its quit message.
    Steps& ThenQuit(const std::string& name, DWORD timeoutMs = 60000) {
        m_steps.push_back(Step{name, [] { return false; }, nullptr, timeoutMs, true, nullptr});
        return *this;
    }
    // Runs the steps; false and the failed step's name when one timed out.
    bool Run(DWORD overallMs = 600000) {
        Current() = this;
        m_stepStart = m_start = ::GetTickCount();
        m_overallMs = overallMs;
        UINT_PTR timer = ::SetTimer(nullptr, 0, 40, &Steps::Tick);
        while (!m_steps.empty() && m_failed.empty() && ::GetTickCount() - m_start < overallMs) {
            // Once the quit message is queued no timer comes any more: the loop itself ends the road.
            if (!wnd::PumpWaitingMessages()) {
                if (m_steps.front().quits) {
                    m_done.push_back(m_steps.front().name);
                    m_steps.pop_front();
                } else if (m_failed.empty()) {
                    m_failed = m_steps.front().name + " (the program quit before)";
                }
                break;
            }
            ::Sleep(5);
        }
        ::KillTimer(nullptr, timer);
        Current() = nullptr;
        m_pointer.Wait();
        if (m_failed.empty() && !m_steps.empty()) m_failed = m_steps.front().name + " (the road took too long)";
        return m_failed.empty();
    }
    const std::string& Failed() const { return m_failed; }
    const std::vector<std::string>& Done() const { return m_done; }
    Pointer& pointer() { return m_pointer; }
    // Ends the road at once with a failure (from an action).
    void Fail(const std::string& why) { Stop(why); }

private:
    struct Step {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> action;
        DWORD timeoutMs;
        bool quits;
        std::function<void()> again;
    };
    static Steps*& Current() {
        static Steps* current = nullptr;
        return current;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        Steps* self = Current();
        if (!self || self->m_busy || self->m_steps.empty() || !self->m_failed.empty()) return;
        if (::GetTickCount() - self->m_start > self->m_overallMs) {
            self->Stop(self->m_steps.front().name + " (the road took too long)");
            return;
        }
        // A click is taken whole before the next step looks: its input sent and its
        // release seen (a step acting inside a control's own mouse loop would keep
        // that loop from ever seeing the release). Skinned buttons hold the pointer
        // while it rests on them; that is no press.
        if (self->m_pointer.Busy() || (::GetKeyState(VK_LBUTTON) & 0x8000)) return;
        self->m_busy = true;
        Step& step = self->m_steps.front();
        if (step.ready()) {
            Step taken = step;
            self->m_steps.pop_front();
            self->m_done.push_back(taken.name);
            self->Log("done: " + taken.name);
            self->m_stepStart = self->m_lastAgain = ::GetTickCount();
            self->m_again = taken.again;
            self->m_againCount = 0;
            // An action may run a modal loop of its own: the next steps go on inside it.
            self->m_busy = false;
            if (taken.action) taken.action();
            return;
        } else if (self->m_again && self->m_againCount < 5 && ::GetTickCount() - self->m_lastAgain > 4000) {
            self->m_lastAgain = ::GetTickCount();
            ++self->m_againCount;
            self->Log("again: " + step.name);
            std::function<void()> again = self->m_again;
            self->m_busy = false;
            again();
            return;
        } else if (::GetTickCount() - self->m_stepStart > step.timeoutMs) {
            self->Stop(step.name);
        }
        self->m_busy = false;
    }
    // A failed road leaves every modal loop it is in (each ends on the quit
    // message and passes it on), so the test gets its thread back.
    void Stop(const std::string& why) {
        m_failed = why;
        Log("stopped at: " + why);
        {
            POINT at = m_pointer.last;
            HWND under = ::WindowFromPoint(at);
            char line[200];
            snprintf(line, sizeof line, "last click at %ld,%ld on %s id %d", at.x, at.y,
                     skintest::Narrow(ClassOf(under)).c_str(), under ? ::GetDlgCtrlID(under) : -1);
            Log(line);
        }
        // What the screen showed when the road stopped.
        if (HWND shown = ::GetForegroundWindow()) uitest::SaveScreenshot(shown, L"main-road-stopped.png");
        ::PostQuitMessage(0);
    }
    // Each step as it goes, for a person watching a long road (beside the screenshots).
    void Log(const std::string& line) {
        std::wstring path = Wide(VARNIS_SCREENSHOTS) + L"\\main-road-progress.txt";
        if (FILE* f = _wfopen(path.c_str(), L"ab")) {
            fprintf(f, "%lu %s\r\n", static_cast<unsigned long>(::GetTickCount()), line.c_str());
            fclose(f);
        }
    }
    std::deque<Step> m_steps;
    std::vector<std::string> m_done;
    std::string m_failed;
    DWORD m_stepStart = 0, m_start = 0, m_overallMs = 0, m_lastAgain = 0;
    std::function<void()> m_again;
    int m_againCount = 0;
    bool m_busy = false;
    Pointer m_pointer;
};

}  // namespace road
