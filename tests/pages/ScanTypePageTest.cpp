// The wizard's start pages and their tile lists over the main module: the tiles
// the pages build, clicks, the keyboard, the language, and the named commands
// the lists raise.
#include <gtest/gtest.h>

#include "FileTypePageSupport.h"
#include "UIMain.h"
#include "UiTestSupport.h"
#include "workflow/ScanTypePages.h"

namespace {

bool PumpUntil(const std::function<bool()>& condition, DWORD ms = 10000) {
    const DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start > ms) return false;
        uitest::Pump(10);
    }
    return true;
}

class StartPagesTest : public filetypetest::MainModuleTest {
protected:
    CScanTypePage* ScanTypes() const { return module->ViewAs<CScanTypePage>(CUIMain::ScanTypeDialog); }
    CSimpleScanPage* Simple() const { return module->ViewAs<CSimpleScanPage>(CUIMain::SimpleScanDialog); }
};

}  // namespace

TEST_F(StartPagesTest, BothStartPagesOnTheShippedSkin) {
    StartOnDefaultSkin();
    ASSERT_NE(ScanTypes(), nullptr);
    ASSERT_NE(Simple(), nullptr);
    CStdScanTypeList* std = ScanTypes()->List();
    CSimpleScanList* simple = Simple()->List();
    ASSERT_NE(std, nullptr);
    ASSERT_NE(simple, nullptr);
    EXPECT_EQ(std->DrawItems().size(), 4u);
    EXPECT_EQ(simple->DrawItems().size(), 6u);
    EXPECT_EQ(std->DrawItems()[0].name, L"Undelete");
    EXPECT_EQ(simple->DrawItems()[0].name, L"Photos");

    module->Execute(L"BtnSimpleMode", 0, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return ScanTypes()->IsWindowVisible() != FALSE; }));
    uitest::Pump(300);
    uitest::SaveScreenshot(module->MainDialog().m_hWnd, L"scan-type-page-default-skin.png");
    module->Execute(L"BtnStdMode", 0, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Simple()->IsWindowVisible() != FALSE; }));
    uitest::Pump(300);
    uitest::SaveScreenshot(module->MainDialog().m_hWnd, L"simple-scan-page-default-skin.png");
}
