// Every process of this test program keeps combo-box histories in a folder of its own.
#include "HistoryFolder.h"

static ::testing::Environment* const historyFolder =
    ::testing::AddGlobalTestEnvironment(new uitest::HistoryFolderEnvironment);
