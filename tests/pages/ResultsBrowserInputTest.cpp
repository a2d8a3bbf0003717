// The results browser under real pointer input: a click on a folder of the path
// tree selects it and shows its files, also when the hand moves a little while
// the button is down; the rows' boxes are the skin's images and show the files'
// checks.
#include <gtest/gtest.h>

#include "ResultsBrowserSupport.h"
#include "TestSupport.h"
#include "model/NodeUIData.h"

using namespace resultstest;

namespace {

class ResultsBrowserInput : public BrowserTest {
protected:
    void SetUp() override { StartBrowserModule(); }
    // The centre of the item's text, on the screen, moved by `dx`.
    POINT OnItem(HTREEITEM item, int dx = 0) {
        RECT r = {};
        TreeView_GetItemRect(browser->PathTree().m_hWnd, item, &r, TRUE);
        POINT at = {(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2};
        ::ClientToScreen(browser->PathTree().m_hWnd, &at);
        return at;
    }
};

TEST_F(ResultsBrowserInput, AClickOnAFolderSelectsItAndShowsItsFiles) {
    FakeResult fake;
    FileNode* root = fake.AddRoot("Fat0");
    FileNode* pictures = AddFolder(root, "Pictures");
    AddFile(pictures, "family.jpg", 2000);
    AddFile(pictures, "harbour.jpg", 1500);
    AddFile(pictures, "map.png", 1000);
    FileNode* documents = AddFolder(root, "Documents");
    AddFile(documents, "letter.doc", 300);
    Open(fake.result);
    ::SetForegroundWindow(browser->m_hWnd);
    wnd::CTreeCtrl& tree = browser->PathTree();
    const int drag = ::GetSystemMetrics(SM_CXDRAG);
    struct Case {
        const wchar_t* folder;
        int from, to;  // offsets of the press and the release from the text's centre
        int rows;
    } cases[] = {
        {L"Pictures(", 0, 0, 3},
        // A hand that moves past the drag distance while pressing still chooses the folder.
        {L"Documents(", drag + 4, -(drag + 4), 1},
        {L"Pictures(", -(drag + 4), drag + 4, 3},
        {L"Documents(", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.folder, c.folder + wcslen(c.folder)) << " " << c.from << ".."
                                        << c.to);
        HTREEITEM item = FindItem(tree, c.folder);
        ASSERT_NE(item, nullptr);
        uitest::Drag(OnItem(item, c.from), OnItem(item, c.to));
        EXPECT_TRUE(PumpUntil([&] { return TreeView_GetSelection(tree.m_hWnd) == item; }, 5000));
        EXPECT_TRUE(PumpUntil([&] { return browser->List()->GetItemCount() == c.rows; }, 5000));
        EXPECT_EQ(::GetFocus(), tree.m_hWnd);
    }
}

// The list's boxes from the skin: unchecked (a white box with a dark edge) and
// checked (the same with a green square), red transparent.
class ResultsBrowserBoxes : public BrowserTest {
protected:
    void SetUp() override {
        std::string skin = BrowserSkin();
        const std::string list = "150,150,150,150\r\n";
        skin.replace(skin.find(list), list.size(), "150,150,150,150,CheckBox,CheckBoxImage:check.bmp,HeaderCheckBox\r\n");
        Start(skin);
    }
    void WriteFaces(const filetypetest::Scratch& folder) override {
        folder.CopyIn(uitest::Wide(testsupport::FixturePath("lists")) + L"\\check.bmp", L"check.bmp");
    }
    // What the row's box shows, read from the screen: 2 checked, 1 unchecked, 0 no box.
    int DrawnBox(int row) {
        RECT bounds = {};
        bounds.left = LVIR_BOUNDS;
        browser->List()->SendMessage(LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
        LVHITTESTINFO hit = {};
        int first = -1, last = -1;
        for (int x = 0; x < 40; ++x) {
            hit.pt = POINT{x, (bounds.top + bounds.bottom) / 2};
            browser->List()->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.iItem == row && (hit.flags & LVHT_ONITEMSTATEICON)) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0) return -1;
        ::RedrawWindow(browser->List()->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        // The box stands somewhere in the row's first pixels: its dark edge is a box,
        // green inside it the checked image.
        bool green = false, edge = false;
        HDC screen = ::GetDC(nullptr);
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = first; x <= last + 2; ++x) {
                POINT at = {x, y};
                ::ClientToScreen(browser->List()->m_hWnd, &at);
                const COLORREF pixel = ::GetPixel(screen, at.x, at.y);
                green = green || pixel == RGB(0, 120, 0);
                edge = edge || pixel == RGB(30, 30, 30);
            }
        ::ReleaseDC(nullptr, screen);
        if (!edge) return 0;
        return green ? 2 : 1;
        return 0;
    }
    std::vector<int> DrawnBoxes() {
        std::vector<int> out;
        for (int i = 0; i < browser->List()->GetItemCount(); ++i) out.push_back(DrawnBox(i));
        return out;
    }
    // The screen may show the rows a moment after they changed.
    void ExpectDrawn(const std::vector<int>& expected) {
        std::vector<int> drawn;
        EXPECT_TRUE(PumpUntil([&] { return (drawn = DrawnBoxes()) == expected; }, 5000))
            << testing::PrintToString(drawn) << " drawn, " << testing::PrintToString(expected) << " expected";
    }
    std::vector<int> Records() {
        std::vector<int> out;
        for (int i = 0; i < browser->List()->GetItemCount(); ++i) {
            LVITEMW item = {};
            item.mask = LVIF_PARAM;
            item.iItem = i;
            browser->List()->SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            NodeUIData* record = NodeUIDataOf(reinterpret_cast<FileNode*>(item.lParam));
            out.push_back(record && record->checked ? 2 : 1);
        }
        return out;
    }
};

TEST_F(ResultsBrowserBoxes, EveryRowShowsItsFilesCheckWithTheSkinsImages) {
    FakeResult fake;
    FileNode* root = fake.AddRoot("Fat0");
    FileNode* pictures = AddFolder(root, "Pictures");
    AddFile(pictures, "family.jpg", 2000);
    AddFile(pictures, "harbour.jpg", 1500);
    AddFile(pictures, "map.png", 1000);
    Open(fake.result);
    ::SetForegroundWindow(browser->m_hWnd);
    Select(browser->PathTree(), FindItem(browser->PathTree(), L"Pictures("));
    ASSERT_EQ(browser->List()->GetItemCount(), 3);
    EXPECT_EQ(Records(), (std::vector<int>{2, 2, 2}));
    ExpectDrawn(Records());
    EXPECT_EQ(browser->List()->HeaderCheckImage(), 1);

    // A click on the second row's box: the record, the box and the header follow.
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    browser->List()->SendMessage(LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&bounds));
    LVHITTESTINFO hit = {};
    for (int x = 0; x < 40; ++x) {
        hit.pt = POINT{x, (bounds.top + bounds.bottom) / 2};
        browser->List()->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.iItem == 1 && (hit.flags & LVHT_ONITEMSTATEICON)) break;
    }
    ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON);
    POINT at = hit.pt;
    ::ClientToScreen(browser->List()->m_hWnd, &at);
    uitest::Click(at);
    ASSERT_TRUE(PumpUntil([&] { return Records() == std::vector<int>{2, 1, 2}; }));
    uitest::Pump(100);
    ExpectDrawn(Records());
    ::RedrawWindow(browser->List()->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    EXPECT_EQ(browser->List()->HeaderCheckImage(), 0);

    browser->UncheckAll();
    EXPECT_EQ(Records(), (std::vector<int>{1, 1, 1}));
    ExpectDrawn(Records());
    browser->CheckAll();
    ExpectDrawn({2, 2, 2});
}

}  // namespace
