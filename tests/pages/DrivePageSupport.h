#pragma once
// Drive page tests: a skin of the test's own for the drive page, its dialogs and
// the create-image page; an owner whose command items every control follows; a
// maker of the embedded views; pages that answer the file dialogs and record
// their messages; and steps run later while a modal dialog runs.

#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../model/DriveFakes.h"
#include "ListTestSupport.h"
#include "UIMain.h"
#include "UiTestSupport.h"
#include "controls/SkinListCtrlEx.h"
#include "skin/SkinDialog.h"
#include "skin/SkinText.h"
#include "sources/CreateImagePage.h"
#include "sources/DiskSetDialogs.h"
#include "sources/DrivePage.h"

namespace drivetest {

inline const char* DriveSkinText() {
    // The names under APPVIEWS must match those compared in Views::CreateControl, or that view
    // comes back null. The pause and resume buttons share the rectangle 490,330,570,356.
    return "[DriveDialog]\r\nInitSize=0,0,660,400\r\nOtherColor=240,240,240\r\n"
           "[DriveDialog/BUTTONS]\r\n"
           "1=BtnDriveBack,28,330,98,356,Back,,,,,,Back\r\n"
           "2=BtnDriveScan,108,330,178,356,Scan,,,,,,Scan\r\n"
           "3=BtnDriveNext,188,330,258,356,Next,,,,,,Next\r\n"
           "4=BtnAddMirror,278,330,368,356,Add image,,,,,,Add image\r\n"
           "5=BtnAddRAID,378,330,468,356,Add disk set,,,,,,Disk set\r\n"
           "6=BtnCreateImage,478,330,568,356,Create image,,,,,,Create image\r\n"
           "[DriveDialog/APPVIEWS]\r\n"
           "1=AddRAIDDialog,0,0,0,0\r\n"
           "2=CreateImageDialog,0,0,660,400\r\n"
           "[AddRAIDDialog]\r\nInitSize=0,0,480,330\r\n"
           "[AddRAIDDialog/BUTTONS]\r\n"
           "1=BtnAddDisk,20,280,100,306,Add disk,,,,,,Add disk\r\n"
           "2=BtnRAIDAddMirror,110,280,190,306,Add image,,,,,,Add image\r\n"
           "3=BtnRAIDRemove,200,280,280,306,Remove,,,,,,Remove\r\n"
           "4=BtnRAIDApply,290,280,370,306,Apply,,,,,,Apply\r\n"
           "5=BtnRAIDCancel,380,280,460,306,Cancel,,,,,,Cancel\r\n"
           "[AddRAIDDialog/APPVIEWS]\r\n"
           "1=RAIDDList,20,20,460,260,20,,,,255,255,255,255,255,255,240,240,240,0,0,0,0,0\r\n"
           "2=DiskListDialog,0,0,0,0\r\n"
           "[DiskListDialog]\r\nInitSize=0,0,400,300\r\n"
           "[DiskListDialog/BUTTONS]\r\n"
           "1=BtnDiskListAddDisk,200,250,290,276,Add,,,,,,Add\r\n"
           "2=BtnDiskListCancel,300,250,380,276,Cancel,,,,,,Cancel\r\n"
           "[DiskListDialog/APPVIEWS]\r\n"
           "1=DiskList,20,20,380,230,20,,,,255,255,255,255,255,255,240,240,240,0,0,0,0,0\r\n"
           "[CreateImageDialog]\r\nInitSize=0,0,660,400\r\nOtherColor=240,240,240\r\n"
           "[CreateImageDialog/BUTTONS]\r\n"
           "1=BtnCreateImageCancel,400,330,480,356,Cancel,,,,,,Cancel\r\n"
           "2=BtnCreateImagePause,490,330,570,356,Pause,,,,,,Pause\r\n"
           "3=BtnCreateImageStart,490,330,570,356,Resume,,,,,,Resume\r\n"
           "[CreateImageDialog/TEXTINFO]\r\n"
           "1=TextCreateImageNameV,Liberation Sans,0,0,9,0x20,0,0,0,28,40,600,20,,,,0\r\n"
           "2=TextCreateImageRemainTimeV,Liberation Sans,0,0,9,0x20,0,0,0,28,70,300,20,,,,0\r\n"
           "3=TextCreateImageCostTimeV,Liberation Sans,0,0,9,0x20,0,0,0,28,100,300,20,,,,0\r\n"
           "4=TextCreateImageProgressV,Liberation Sans,0,0,9,0x20,0,0,0,28,130,300,20,,,,0\r\n"
           "[CreateImageDialog/PROGRESSINFO]\r\n"
           "1=CreateImageProgress,,28,170,600,16,H,,,0,0\r\n";
}

// Command items for every name: enabled until told otherwise.
class Owner : public ICommandExecutive {
public:
    // Enabled starts at 1, so a test that expects 0 shows that the page itself switched the button
    // off. The state holds a plain number, such as the bar position 16 of CreateImageProgress.
    struct Item {
        int enabled = 1;
        int state = 0;
        std::wstring text;
    };
    HRESULT STREL_CALL QueryInterface(REFGUID, void**) override { return E_NOINTERFACE; }
    // The count stays at 1 and nothing is deleted: the owner is a member of the test fixture and
    // lives as long as it does.
    ULONG STREL_CALL AddRef() override { return 1; }
    ULONG STREL_CALL Release() override { return 1; }
    int STREL_CALL GetItemEnabled(LPCWSTR name) override { return Find(name).enabled; }
    // With 2 the caller gets a pointer into the stored string, which holds only until the text of
    // that item is set again. Other values of which give the state number.
    LONG_PTR STREL_CALL GetItemValue(LPCWSTR name, int which) override {
        Item& item = Find(name);
        return which == 2 ? reinterpret_cast<LONG_PTR>(item.text.c_str()) : item.state;
    }
    // The command is recorded and not carried out; a null name is stored as an empty one.
    HRESULT STREL_CALL Execute(LPCWSTR name, int, CommandArgs*) override {
        executed.push_back(name ? name : L"");
        return S_OK;
    }
    HRESULT STREL_CALL HandleKey(UINT, WPARAM, LPARAM) override { return S_OK; }
    // The buffer must have room for 260 characters: up to 259 are copied, and the ending null
    // follows. A null buffer is handed back untouched.
    LPWSTR STREL_CALL GetItemText(LPWSTR out, LPCWSTR name) override {
        if (out) lstrcpynW(out, Find(name).text.c_str(), 260);
        return out;
    }
    // The comma makes the result 1 whatever value was stored, so switching a button off with 0
    // still reports success.
    int STREL_CALL SetItemEnabled(LPCWSTR name, int value, int) override { return Find(name).enabled = value, 1; }
    int STREL_CALL SetItemState(LPCWSTR name, int value, int) override { return Find(name).state = value, 1; }
    int STREL_CALL SetItemText(LPCWSTR name, LPCWSTR text, int) override {
        Find(name).text = text ? text : L"";
        return 1;
    }
    int STREL_CALL FindItem(LPCWSTR) override { return 0; }

    // Names are lowered first, so BtnDriveScan and btndrivescan are one item. An unknown name gets
    // a new default item, so a misspelt name in a test reads as enabled with an empty text.
    // References stay valid while other items are added, as the map does not move its entries.
    Item& Find(LPCWSTR name) {
        std::wstring key = name ? name : L"";
        for (wchar_t& c : key) c = static_cast<wchar_t>(towlower(c));
        return items[key];
    }
    // The keys are in lower case; look items up through Find.
    std::map<std::wstring, Item> items;
    std::vector<std::wstring> executed;
};

class TestDrivePage : public CDrivePage {
public:
    std::vector<std::wstring> images;
    std::wstring target;
    std::vector<std::wstring> messages;
    // An empty list stands for a dialog the user cancelled: the result is false and the caller's
    // list is emptied. Set images before running the command that asks for files.
    bool ChooseImageFiles(std::vector<std::wstring>* paths) override {
        *paths = images;
        return !images.empty();
    }
    // Works as the choice of files does: an empty target means cancelled.
    bool ChooseImageTarget(std::wstring* path) override {
        *path = target;
        return !target.empty();
    }
    void Message(const std::wstring& text) override { messages.push_back(text); }
};

class TestDiskSetDialog : public CAddRAIDDialog {
public:
    std::vector<std::wstring> images;
    bool ChooseImageFiles(std::vector<std::wstring>* paths) override {
        *paths = images;
        return !images.empty();
    }
};

class TestDiskList : public CDiskListDlg {
public:
    // Points at the list in Views, so the messages can still be read once the dialog is gone.
    // While it is null, messages are dropped.
    std::vector<std::wstring>* messages = nullptr;
    void Message(const std::wstring& text) override {
        if (messages) messages->push_back(text);
    }
};

class TestCreateImagePage : public CCreateImagePage {
public:
    std::vector<std::wstring> messages;
    void Message(const std::wstring& text) override { messages.push_back(text); }
};

// Makes the views the drive skin embeds, as the main module does.
class Views : public IStrelAppModuleUICtrl {
public:
    Owner* owner = nullptr;
    listtest::FakeSettings* settings = nullptr;
    DiskSystem* disks = nullptr;
    std::vector<std::wstring> diskListMessages;
    std::vector<std::wstring> raidImages;
    // These point at the last view made of each kind and do not own it. They are null before
    // creation and after DestroyControl, so a step must test them before use.
    TestDiskSetDialog* diskSet = nullptr;
    TestDiskList* diskList = nullptr;
    TestCreateImagePage* createImage = nullptr;

    HRESULT STREL_CALL QueryInterface(REFGUID, void**) override { return E_NOINTERFACE; }
    ULONG STREL_CALL AddRef() override { return 1; }
    ULONG STREL_CALL Release() override { return 1; }
    // The pointer is cleared before the view is destroyed, so a step that runs in between finds
    // null and not a dying dialog. A null view gives E_POINTER.
    HRESULT STREL_CALL DestroyControl(IStrelAppModuleView* view) override {
        if (view == diskSet) diskSet = nullptr;
        if (view == diskList) diskList = nullptr;
        if (view == createImage) createImage = nullptr;
        return view ? view->DestroyView() : E_POINTER;
    }
    HRESULT STREL_CALL Reserved5(LPARAM) override { return S_OK; }
    HRESULT STREL_CALL AttachView(IStrelAppModuleView*) override { return S_OK; }
    HRESULT STREL_CALL DetachView(IStrelAppModuleView*) override { return S_OK; }

    // Must run before the window is created, because a dialog asks this maker for its embedded
    // views. The disk-set dialog gets its list and the disk list dialog that way.
    template <class Dialog>
    void Inject(Dialog& dialog) {
        dialog.SetCommandExecutive(owner);
        dialog.SetModuleUICtrl(this);
        dialog.SetSettingsService(settings);
    }

    // Failure is told by the null in out and not by the result, which is S_OK for an unknown name
    // and for a window that could not be made. The two modal dialogs are returned without a
    // window, the image page with a hidden one, and the lists as ready children.
    HRESULT STREL_CALL CreateControl(LPCWSTR name, HWND parent, const RECT* rect, LPCWSTR parameter,
                                     IStrelAppModuleView** out) override {
        *out = nullptr;
        std::wstring which = name ? name : L"";
        wnd::CWnd* host = wnd::CWnd::FromHandle(parent);
        if (nsSkin::SameSkinName(which, L"AddRAIDDialog")) {
            diskSet = new TestDiskSetDialog;
            // Copied now, so a test has to fill raidImages before the dialog is made.
            diskSet->images = raidImages;
            Inject(*diskSet);
            diskSet->SetOwnerWindow(host);
            *out = diskSet;
        } else if (nsSkin::SameSkinName(which, L"DiskListDialog")) {
            diskList = new TestDiskList;
            diskList->messages = &diskListMessages;
            diskList->SetDiskSystem(disks);
            Inject(*diskList);
            *out = diskList;
        } else if (nsSkin::SameSkinName(which, L"CreateImageDialog")) {
            createImage = new TestCreateImagePage;
            Inject(*createImage);
            // The image page becomes a sibling of the drive page, since a child would vanish when
            // the drive page is hidden for a copy. Its place is the drive page's own rectangle,
            // turned from screen to client coordinates; the rectangle from the skin is
            // overwritten.
            HWND beside = ::GetParent(parent);
            RECT place = *rect;
            ::GetWindowRect(parent, &place);
            ::MapWindowPoints(nullptr, beside, reinterpret_cast<POINT*>(&place), 2);
            if (!createImage->CreateChild(place, wnd::CWnd::FromHandle(beside), nullptr, CCreateImagePage::kTemplateId)) {
                delete createImage;
                createImage = nullptr;
                return S_OK;
            }
            createImage->ShowWindow(SW_HIDE);
            *out = createImage;
        } else if (nsSkin::SameSkinName(which, L"RAIDDList") || nsSkin::SameSkinName(which, L"DiskList")) {
            // Both lists have the path in column 0 and the size in column 1, the order in which
            // the disk-set test reads its rows.
            static const controls::ListColumn columns[] = {{L"Path", 0, 300}, {L"Size", 2, 120}};
            auto* list = new controls::CSkinListCtrlEx;
            list->SetSettingsService(settings);
            list->SetName(which.c_str());
            if (!host || !list->CreateList(host, *rect, parameter, columns, 2)) {
                delete list;
                return S_OK;
            }
            *out = list;
        }
        return S_OK;
    }
};

// Steps run one at a time from a timer of the test's thread, so they also run
// inside the loops of modal dialogs. A step that returns false runs again later.
class LaterSteps {
public:
    // A timer without a window is served by any message loop of this thread. Its callback carries
    // no object, so Tick finds it through Current(). A newer object takes that place, and the
    // ticks of an older timer then run the newer one's steps.
    LaterSteps() { Current() = this; m_timer = ::SetTimer(nullptr, 0, 40, Tick); }
    // A tick that was already queued finds null in Current() and returns.
    ~LaterSteps() {
        ::KillTimer(nullptr, m_timer);
        Current() = nullptr;
    }
    void Add(std::function<bool()> step) { m_steps.push_back(std::move(step)); }
    // Run when a step has waited too long: it ends the modal dialogs, so a
    // failing test does not hang.
    std::function<void()> rescue;
    // An empty queue is not enough, because a step leaves it before it runs.
    bool Done() const { return m_steps.empty() && m_running == 0; }

private:
    static LaterSteps*& Current() {
        static LaterSteps* current = nullptr;
        return current;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        LaterSteps* self = Current();
        if (!self || self->m_steps.empty()) return;
        // A step may run a modal dialog: later steps then run inside its loop.
        std::function<bool()> step = self->m_steps.front();
        // Removed before the call: if the step opens a modal dialog, ticks inside its loop must
        // get the next step and not this one again.
        self->m_steps.pop_front();
        ++self->m_running;
        bool done = step();
        if (done) {
            self->m_waitingSince = 0;
        } else if (!self->m_waitingSince) {
            self->m_waitingSince = ::GetTickCount();
            // Back to the front, so that the steps behind it keep their order.
            self->m_steps.push_front(step);
        } else if (::GetTickCount() - self->m_waitingSince > 15000) {
            // Later steps build on this one, so they are dropped with it. The unsigned difference
            // of ticks stays right when the counter wraps.
            ADD_FAILURE() << "a step waited 15 s";
            self->m_steps.clear();
            self->m_waitingSince = 0;
            if (self->rescue) self->rescue();
        } else {
            self->m_steps.push_front(step);
        }
        --self->m_running;
    }
    std::deque<std::function<bool()>> m_steps;
    UINT_PTR m_timer = 0;
    int m_running = 0;
    // Tick count of the first false result in a row; 0 means that no step is waiting.
    DWORD m_waitingSince = 0;
};

// The texts of a tree row, column by column.
inline std::vector<std::wstring> RowColumns(controls::CColumnTreeCtrl& tree, HTREEITEM row) {
    wchar_t buffer[1024] = {};
    TVITEMW item = {};
    item.mask = TVIF_TEXT;
    item.hItem = row;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    tree.m_Tree.GetItem(item);
    std::vector<std::wstring> columns;
    std::wstring text = buffer, part;
    for (wchar_t c : text) {
        if (c == L'\t') {
            columns.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) columns.push_back(part);
    // There are always three columns, so callers may index 0 to 2. A text of "Raid" alone gives
    // "Raid" and two empty strings; columns past the third are cut off.
    columns.resize(3);
    return columns;
}

inline std::vector<HTREEITEM> RootRows(controls::CColumnTreeCtrl& tree) {
    std::vector<HTREEITEM> rows;
    for (HTREEITEM row = tree.m_Tree.GetRootItem(); row; row = tree.m_Tree.GetNextSiblingItem(row)) rows.push_back(row);
    return rows;
}

inline std::vector<HTREEITEM> ChildRows(controls::CColumnTreeCtrl& tree, HTREEITEM parent) {
    std::vector<HTREEITEM> rows;
    for (HTREEITEM row = tree.m_Tree.GetChildItem(parent); row; row = tree.m_Tree.GetNextSiblingItem(row))
        rows.push_back(row);
    return rows;
}

// Pumps until the condition holds or `ms` have passed; whether it holds.
inline bool PumpUntil(const std::function<bool()>& condition, DWORD ms = 10000) {
    DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start > ms) return false;
        uitest::Pump(20);
    }
    return true;
}

}  // namespace drivetest
