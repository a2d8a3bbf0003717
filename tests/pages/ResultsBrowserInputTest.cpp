// The results browser's path tree under real pointer input: a click on a folder
// selects it and shows its files, also when the hand moves a little while the
// button is down.
#include <gtest/gtest.h>

#include "ResultsBrowserSupport.h"
#include "TestSupport.h"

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

}  // namespace
