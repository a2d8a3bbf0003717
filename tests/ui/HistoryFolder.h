#pragma once
// Combo boxes made by a test program keep their history in the process's own
// scratch folder, never in the one beside the program that every shard shares.

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "skin/SkinComboBox.h"

namespace uitest {

class HistoryFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { nsSkin::CBitmapComboBox::SetHistoryFolder(ProcessScratchFolder()); }
};

}  // namespace uitest
