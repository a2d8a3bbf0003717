// The texts of the recovery, save and load dialogs: the whole list's
// percentage and the description line.
#include <gtest/gtest.h>

#include "model/RecoveryJob.h"

using namespace recovery;

TEST(RecoveryJobTexts, ListPercentageAndDescriptionLine) {
    // Three files, the second at 50 %: the whole list is at 50 %.
    EXPECT_DOUBLE_EQ(OverallPercent(2, 3, 50), 50.0);
    EXPECT_DOUBLE_EQ(OverallPercent(1, 3, 0), 0.0);
    EXPECT_DOUBLE_EQ(OverallPercent(3, 3, 100), 100.0);
    EXPECT_DOUBLE_EQ(OverallPercent(0, 3, 0), 0.0);
    EXPECT_DOUBLE_EQ(OverallPercent(5, 3, 100), 100.0);
    EXPECT_DOUBLE_EQ(OverallPercent(1, 0, 40), 40.0);
    EXPECT_EQ(FileNameOfPath(L"C:\\scans\\disk.scn"), L"disk.scn");
    EXPECT_EQ(FileNameOfPath(L"disk.scn"), L"disk.scn");
    EXPECT_EQ(FillFormat(L"Loading %s, please wait.", L"disk.scn"), L"Loading disk.scn, please wait.");
    EXPECT_EQ(FillFormat(L"no mark", L"x"), L"no mark");
}
