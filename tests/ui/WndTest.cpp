// Our window-class layer: binding, reflection, pre-translation, the modal loop,
// and exceptions stopped at the window procedure.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "wnd/App.h"
#include "wnd/Button.h"
#include "wnd/Dialog.h"
#include "wnd/DialogTemplate.h"
#include "wnd/MessageLoop.h"
#include "wnd/Wnd.h"

using namespace wnd;

namespace {

class RecordingWnd : public CWnd {
public:
    std::vector<UINT> seen;
    bool throwOnPaint = false;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Recorded before the throw and before the base class runs, so a message counts as seen
        // even if its handler fails.
        seen.push_back(message);
        // The flag acts on WM_USER + 1, not on WM_PAINT, which lets a test trigger the exception
        // with one SendMessage.
        if (message == WM_USER + 1 && throwOnPaint) throw std::runtime_error("handler failed");
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class ReflectedButton : public CButton {
public:
    int commands = 0;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT* result) override {
        // For WM_COMMAND the notification code is in the high word of wParam. Returning false
        // declines all other messages.
        if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
        ++commands;
        *result = 0;
        return true;
    }
};

class PreTranslatingWnd : public CWnd {
public:
    // Counts each offer of WM_USER + 7, whether or not the window then swallows it, so the
    // counters show how far a walk went.
    int offered = 0;
    bool swallow = false;
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message != WM_USER + 7) return FALSE;
        ++offered;
        return swallow;
    }
};

const RECT kRect = {10, 10, 210, 110};

bool Contains(const std::vector<UINT>& seen, UINT message) {
    for (UINT m : seen)
        if (m == message) return true;
    return false;
}

TEST(Wnd, ObjectSeesCreationMessagesAndIsUnboundAfterDestruction) {
    RecordingWnd window;
    ASSERT_TRUE(window.CreateEx(0, CWnd::PlainClassName(), L"w", WS_POPUP, kRect, nullptr, 0));
    ASSERT_GE(window.seen.size(), 2u);
    EXPECT_TRUE(Contains(window.seen, WM_NCCREATE));
    EXPECT_TRUE(Contains(window.seen, WM_CREATE));
    // Copied now because m_hWnd is null after DestroyWindow, and the old handle is needed to check
    // that the lookup forgets it.
    HWND hwnd = window.m_hWnd;
    EXPECT_EQ(CWnd::FromHandle(hwnd), &window);
    window.DestroyWindow();
    EXPECT_EQ(window.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandle(hwnd), nullptr);
    // WM_NCDESTROY is the last message a window gets. Seeing it here means the object stays bound
    // until the very end.
    EXPECT_TRUE(Contains(window.seen, WM_NCDESTROY));
}

TEST(Wnd, ExceptionInAHandlerStopsAtTheWindowProcedure) {
    RecordingWnd window;
    ASSERT_TRUE(window.CreateEx(0, CWnd::PlainClassName(), L"w", WS_POPUP, kRect, nullptr, 0));
    window.throwOnPaint = true;
    // The sender gets 0 in place of the exception, and the window must still exist afterwards.
    EXPECT_EQ(window.SendMessage(WM_USER + 1), 0);
    EXPECT_TRUE(window.IsWindow());
}

TEST(Wnd, ChildNotificationsAreReflectedAndControlsAreChildren) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, CWnd::PlainClassName(), L"p", WS_POPUP, kRect, nullptr, 0));
    ReflectedButton button;
    // WS_CHILD is left out of the style on purpose; the check below shows that Create adds it.
    ASSERT_TRUE(button.Create(L"b", WS_VISIBLE | BS_PUSHBUTTON, RECT{0, 0, 50, 20}, &parent, 5));
    EXPECT_TRUE(button.GetStyle() & WS_CHILD);
    EXPECT_EQ(button.GetParent(), parent.m_hWnd);
    // The click makes the button send WM_COMMAND to its parent, which hands it back to the
    // button's OnChildNotify. A count of 1 shows that it came back exactly once.
    button.Click();
    EXPECT_EQ(button.commands, 1);
}

class NotifiedChild : public CWnd {
public:
    std::vector<UINT> reflected;
    // Takes every message and answers 77, a value that tells the child's answer from a default
    // one.
    bool OnChildNotify(UINT message, WPARAM, LPARAM, LRESULT* result) override {
        reflected.push_back(message);
        *result = 77;
        return true;
    }
};

TEST(Wnd, EveryChildNotificationKindReachesTheChild) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, CWnd::PlainClassName(), L"p", WS_POPUP, kRect, nullptr, 0));
    NotifiedChild child;
    ASSERT_TRUE(child.CreateChild(CWnd::PlainClassName(), L"c", 0, RECT{0, 0, 20, 20}, &parent, 9));
    LPARAM self = reinterpret_cast<LPARAM>(child.m_hWnd);
    // The messages name their sender in different ways: WM_NOTIFY in the header, WM_DRAWITEM in
    // hwndItem, and the colour and scroll messages in lParam.
    NMHDR header = {child.m_hWnd, 9, 0};
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_BUTTON;
    draw.hwndItem = child.m_hWnd;
    // This structure has no window handle, so the parent can find the child only by its control
    // ID, 9.
    MEASUREITEMSTRUCT measure = {};
    measure.CtlType = ODT_LISTBOX;
    measure.CtlID = 9;
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {WM_COMMAND, MAKEWPARAM(9, BN_CLICKED), self}, {WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&header)},
        {WM_DRAWITEM, 9, reinterpret_cast<LPARAM>(&draw)}, {WM_MEASUREITEM, 9, reinterpret_cast<LPARAM>(&measure)},
        {WM_CTLCOLORSTATIC, 0, self},                  {WM_CTLCOLOREDIT, 0, self},
        {WM_CTLCOLORLISTBOX, 0, self},                 {WM_CTLCOLORBTN, 0, self},
        {WM_CTLCOLORSCROLLBAR, 0, self},               {WM_HSCROLL, SB_LINEDOWN, self},
        {WM_VSCROLL, SB_LINEUP, self},
    };
    // Each message goes straight to the parent. A result of 77 proves both that the child was
    // asked and that its answer was returned to the sender.
    for (const auto& c : cases) EXPECT_EQ(parent.SendMessage(c.message, c.wParam, c.lParam), 77) << c.message;
    // An equal count rules out messages reflected twice. It is taken before the menu command
    // below, which must not reach the child.
    EXPECT_EQ(child.reflected.size(), sizeof cases / sizeof cases[0]);
    EXPECT_NE(parent.SendMessage(WM_COMMAND, MAKEWPARAM(9, BN_CLICKED), 0), 77);  // a menu command names no child
}

// The procedure below the subclass, kept in a global because a window procedure has no parameter
// for data of its own.
WNDPROC g_below = nullptr;
LRESULT CALLBACK ForwardingSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(g_below, hwnd, message, wParam, lParam);
}

// Puts a foreign subclass on top of the button's binding and then unbinds. The topmost procedure
// is then no longer the one our layer installed, so messages still pass through our layer after
// the object has let go and must reach the button class from there.
TEST(Wnd, WindowKeepsItsOwnProcedureWhenUnboundUnderAnotherSubclass) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, CWnd::PlainClassName(), L"p", WS_POPUP, kRect, nullptr, 0));
    CButton button;
    ASSERT_TRUE(button.Create(L"b", BS_AUTOCHECKBOX, RECT{0, 0, 50, 20}, &parent, 3));
    HWND hwnd = button.m_hWnd;
    g_below = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForwardingSubclass)));
    EXPECT_EQ(button.UnsubclassWindow(), hwnd);
    EXPECT_EQ(CWnd::FromHandle(hwnd), nullptr);
    // The state set here can be read back only if the button class handles both messages;
    // DefWindowProc would answer 0, not BST_CHECKED.
    SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageW(hwnd, BM_GETCHECK, 0, 0), BST_CHECKED);  // still the button class's procedure
    // The object no longer refers to this window, so the test destroys it through the saved
    // handle.
    DestroyWindow(hwnd);
}

TEST(Wnd, PreTranslationWalksFromTheTargetUpToItsTopLevelWindow) {
    PreTranslatingWnd top, middle, leaf;
    ASSERT_TRUE(top.CreateEx(0, CWnd::PlainClassName(), L"t", WS_POPUP, kRect, nullptr, 0));
    ASSERT_TRUE(middle.CreateChild(CWnd::PlainClassName(), L"m", 0, RECT{0, 0, 100, 50}, &top, 1));
    ASSERT_TRUE(leaf.CreateChild(CWnd::PlainClassName(), L"l", 0, RECT{0, 0, 50, 20}, &middle, 2));
    // Filled in by hand and passed directly to the walk, so no queue or message loop takes part.
    MSG msg = {leaf.m_hWnd, WM_USER + 7, 0, 0, 0, {0, 0}};
    // All three windows decline, so each is offered the message once and the result is false.
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(&msg));
    EXPECT_EQ(leaf.offered, 1);
    EXPECT_EQ(middle.offered, 1);
    EXPECT_EQ(top.offered, 1);
    middle.swallow = true;
    EXPECT_TRUE(CWnd::WalkPreTranslateTree(&msg));
    // After the second walk leaf and middle stand at 2 offers, while top stays at 1.
    EXPECT_EQ(top.offered, 1);  // the walk ends where a window took the message
}

// Ends itself from pre-translation as soon as its timer message arrives, so a modal run needs no
// user. If the modal loop skipped pre-translation, the dialog would never end.
class TimedDialog : public CDialog {
public:
    using CDialog::CDialog;
    int initialised = 0;
    int preTranslated = 0;
    BOOL OnInitDialog() override {
        ++initialised;
        // The timer message is delivered only once a loop fetches messages, which is after this
        // method has returned.
        SetTimer(1, 1);
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_TIMER && msg->hwnd == m_hWnd) {
            ++preTranslated;
            EndDialog(42);
            // TRUE marks the message as taken, so it is not dispatched as well.
            return TRUE;
        }
        return CDialog::PreTranslateMessage(msg);
    }
};

TEST(Wnd, ModalDialogFromATemplateKeepsPreTranslationAndReturnsItsResult) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, CWnd::PlainClassName(), L"o", WS_POPUP | WS_VISIBLE, kRect, nullptr, 0));
    DialogTemplate blank(WS_POPUP | WS_CAPTION, 0, 100, 60, L"modal");
    TimedDialog dialog(blank.Get(), &owner);
    // The 42 given to EndDialog must come out of DoModal unchanged.
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_EQ(dialog.initialised, 1);
    EXPECT_EQ(dialog.preTranslated, 1);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    // A modal dialog disables its owner while it runs; an owner left disabled would take no more
    // input.
    EXPECT_TRUE(owner.IsWindowEnabled());
}

class ClickingDialog : public CDialog {
public:
    using CDialog::CDialog;
    // The click is posted, not sent, so it is handled by the modal loop after initialisation is
    // complete.
    BOOL OnInitDialog() override {
        // The button's click arrives as WM_COMMAND IDOK and ends the dialog through OnOK.
        ::PostMessageW(GetDlgItem(IDOK), BM_CLICK, 0, 0);
        return TRUE;
    }
};

TEST(Wnd, ModalDialogFromAResourceTemplateEndsThroughItsButtons) {
    ClickingDialog dialog(101, nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // No template has the ID 999, so the dialog cannot be created and DoModal reports -1.
    CDialog missing(999, nullptr);
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST(Wnd, ModelessDialogIsBoundFromItsFirstMessage) {
    DialogTemplate blank(WS_POPUP, 0, 100, 60);
    TimedDialog dialog(blank.Get(), nullptr);
    ASSERT_TRUE(dialog.Create());
    // OnInitDialog has already run when Create returns, so the object was bound by the time
    // WM_INITDIALOG arrived.
    EXPECT_EQ(dialog.initialised, 1);
    EXPECT_EQ(CWnd::FromHandle(dialog.m_hWnd), &dialog);
    // The timer started in OnInitDialog would otherwise still be running. No loop runs here, so it
    // has not ended the dialog.
    dialog.KillTimer(1);
    dialog.DestroyWindow();
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

}  // namespace

namespace {

class CountingApp : public CApplication {
public:
    int appPreTranslated = 0, exited = 0;
    BOOL InitInstance() override {
        // The quit message is handed out only when no posted message is left, so the loop sees
        // WM_USER + 9 first although both are queued before it starts.
        PostThreadMessageW(GetCurrentThreadId(), WM_USER + 9, 0, 0);
        PostQuitMessage(5);
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        // A thread message has no window, so only the application's own pre-translation can count
        // it.
        if (msg->message == WM_USER + 9) ++appPreTranslated;
        return FALSE;
    }
    int ExitInstance() override {
        ++exited;
        // Adding 100 to the quit code 5 gives 105, which shows that the final result is what this
        // method returns.
        return m_exitCode + 100;
    }
};

class FailingApp : public CApplication {
public:
    BOOL InitInstance() override { throw std::runtime_error("start-up failed"); }
    int ExitInstance() override { return 7; }
};

TEST(WndApplication, LoopRunsUntilQuitAndEndsThroughExitInstance) {
    CountingApp app;
    EXPECT_EQ(CApplication::Current(), &app);
    EXPECT_EQ(RunApplication(app), 105);
    EXPECT_EQ(app.appPreTranslated, 1);
    EXPECT_EQ(app.exited, 1);
}

TEST(WndApplication, FailedStartUpStillExits) {
    FailingApp app;
    // The exception from InitInstance does not escape. ExitInstance still runs and supplies the
    // result 7.
    EXPECT_EQ(RunApplication(app), 7);
}

}  // namespace
