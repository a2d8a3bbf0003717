// The results browser's checked files without a window: the page's checked count
// and the checked and listed sizes through checking, unchecking, inverting and
// single boxes, with rows that have no record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ResultsSupport.h"
#include "model/NodeUIData.h"
#include "model/ResultsSelection.h"

using results::CheckedFiles;
using results::IsChecked;
using resultstest::AddFile;

namespace {

// A root with files of the given sizes; each file but those at `bare` gets a
// record, checked as `checked` says.
struct Listing {
    resultstest::FakeResult result;
    std::vector<FileNode*> files;
    Listing(const std::vector<uint64_t>& sizes, const std::vector<int>& checked, const std::vector<size_t>& bare = {}) {
        FileNode* root = result.AddRoot("C:");
        for (size_t i = 0; i < sizes.size(); ++i) {
            FileNode* file = AddFile(root, "f" + std::to_string(i), sizes[i]);
            if (std::find(bare.begin(), bare.end(), i) == bare.end()) {
                auto* record = new NodeUIData;
                record->checked = checked[i];
                SetNodeUIData(file, record);
            }
            files.push_back(file);
        }
    }
    std::vector<FileNode*> Page(size_t from, size_t to) const {
        return std::vector<FileNode*>(files.begin() + from, files.begin() + to);
    }
    std::vector<int> Boxes() const {
        std::vector<int> boxes;
        for (FileNode* file : files) boxes.push_back(IsChecked(file) ? 1 : 0);
        return boxes;
    }
};

}  // namespace

TEST(ResultsSelection, CountAndSumsFollowTheRecords) {
    // Files 0..3 on the page, 4 beyond it; file 2 has no record.
    Listing list({100, 200, 400, 800, 1600}, {1, 0, 1, 1, 1}, {2});
    CheckedFiles checks;
    std::vector<FileNode*> page = list.Page(0, 4);
    page.push_back(nullptr);  // a row whose node could not be read
    checks.CountPage(page);
    checks.Sum(list.files);
    EXPECT_EQ(checks.Count(), 2);
    EXPECT_EQ(checks.Size(), 100u + 800 + 1600);
    EXPECT_EQ(checks.TotalSize(), 3100u);
    EXPECT_FALSE(checks.AllChecked(5));
    EXPECT_EQ(checks.SizeText(), L"2.44 KB/3.03 KB");

    checks.ClearSizes();
    EXPECT_EQ(checks.Size(), 0u);
    EXPECT_EQ(checks.TotalSize(), 0u);
    EXPECT_EQ(checks.Count(), 2);
}

TEST(ResultsSelection, CheckingAndUncheckingThePage) {
    Listing list({100, 200, 400, 800}, {1, 0, 0, 1}, {2});
    CheckedFiles checks;
    checks.Sum(list.files);
    const std::vector<FileNode*> page = list.Page(0, 3);

    // Only the record that was unchecked adds its size; the count is the page's rows.
    checks.CheckPage(page);
    EXPECT_EQ(checks.Count(), 3);
    EXPECT_TRUE(checks.AllChecked(3));
    EXPECT_EQ(checks.Size(), 100u + 200 + 800);
    EXPECT_EQ(list.Boxes(), (std::vector<int>{1, 1, 0, 1}));
    checks.CheckPage(page);
    EXPECT_EQ(checks.Size(), 100u + 200 + 800);

    // Unchecking leaves the checked file of another page as it is.
    checks.UncheckPage(page);
    EXPECT_EQ(checks.Count(), 0);
    EXPECT_EQ(checks.Size(), 800u);
    EXPECT_EQ(list.Boxes(), (std::vector<int>{0, 0, 0, 1}));

    // A checked size that no longer adds up never goes below nothing.
    checks.CheckPage(page);
    checks.ClearSizes();
    checks.UncheckPage(page);
    EXPECT_EQ(checks.Size(), 0u);
}

TEST(ResultsSelection, InvertingThePageSumsTheWholeListAgain) {
    Listing list({100, 200, 400, 800}, {1, 0, 0, 1}, {2});
    CheckedFiles checks;
    checks.InvertPage(list.Page(0, 3), list.files);
    EXPECT_EQ(list.Boxes(), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(checks.Count(), 1);
    EXPECT_EQ(checks.Size(), 200u + 800);
    EXPECT_EQ(checks.TotalSize(), 1500u);
    EXPECT_FALSE(checks.AllChecked(3));
}

TEST(ResultsSelection, OneBoxTurnedOver) {
    Listing list({100, 200, 400}, {1, 0, 0}, {2});
    CheckedFiles checks;
    checks.CountPage(list.files);
    checks.Sum(list.files);
    ASSERT_EQ(checks.Count(), 1);

    EXPECT_TRUE(checks.Toggle(list.files[1]));
    EXPECT_EQ(checks.Count(), 2);
    EXPECT_EQ(checks.Size(), 300u);
    EXPECT_TRUE(IsChecked(list.files[1]));

    // Without a record nothing changes.
    EXPECT_FALSE(checks.Toggle(list.files[2]));
    EXPECT_FALSE(checks.Toggle(nullptr));
    EXPECT_EQ(checks.Count(), 2);
    EXPECT_EQ(checks.Size(), 300u);

    EXPECT_TRUE(checks.Toggle(list.files[0]));
    EXPECT_TRUE(checks.Toggle(list.files[1]));
    EXPECT_EQ(checks.Count(), 0);
    EXPECT_EQ(checks.Size(), 0u);
    // A count already at nothing stays there.
    checks.CountPage({});
    EXPECT_TRUE(checks.Toggle(list.files[0]));
    EXPECT_TRUE(checks.Toggle(list.files[0]));
    EXPECT_EQ(checks.Count(), 0);
}
