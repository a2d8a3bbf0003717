// The results browser's window-free texts: size texts and their sort, file
// times, display paths, raw roots, type keys and the paging arithmetic.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "ResultsSupport.h"
#include "model/ResultsTexts.h"

using namespace results;
using resultstest::AddFile;
using resultstest::AddFolder;

// Table of byte counts and the texts expected for them. The unit is picked from the raw count
// before rounding, so 1048575 is still below one megabyte and prints as 1024.00 KB, while one byte
// more gives 1.00 MB. Gigabytes are the largest unit here: 5 << 40 bytes come out as 5120.00 GB. A
// negative count gives an empty text, and a count of 2 is padded to two digits.
TEST(ResultsTexts, SizeTexts) {
    const struct {
        int64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {-1, L""},
        {0, L"0 byte"},
        {1, L"1 byte"},
        {2, L"02 bytes"},
        {900, L"900 bytes"},
        {1023, L"1023 bytes"},
        {1024, L"1.00 KB"},
        {1536, L"1.50 KB"},
        {1048575, L"1024.00 KB"},
        {1048576, L"1.00 MB"},
        {2621440, L"2.50 MB"},
        {1073741824, L"1.00 GB"},
        {5LL << 40, L"5120.00 GB"},
    };
    // The byte count is streamed after the check so that a failing row can be told from its
    // neighbours.
    for (const auto& c : cases) EXPECT_EQ(FormatSizeText(c.bytes), c.text) << c.bytes;
}

// The comparison works on the finished texts, so it has to read number and unit back out of them.
// Compared as plain strings, "900 bytes" would land after "1.00 KB". The result is negative, zero
// or positive, and the bool picks ascending order. 1024.00 KB and 1.00 MB both stand for 1048576
// bytes and tie; an empty text ties with 0 byte, and an unreadable one ranks below 1 byte.
TEST(ResultsTexts, SizeSortOrdersByTheValueTheTextStandsFor) {
    const struct {
        const wchar_t *first, *second;
        int ascending;
    } cases[] = {
        {L"900 bytes", L"1.00 KB", -1}, {L"1.00 KB", L"2.50 MB", -1}, {L"2.50 MB", L"1.00 GB", -1},
        {L"1024.00 KB", L"1.00 MB", 0}, {L"1 byte", L"0 byte", 1},    {L"", L"0 byte", 0},
        {L"garbage", L"1 byte", -1},    {L"1.00 GB", L"1023.99 MB", 1},
    };
    for (const auto& c : cases) {
        // Both directions are checked on the same pair: descending must be the exact negative of
        // ascending, which also keeps a tie at 0 in either direction.
        EXPECT_EQ(CompareSizeTexts(c.first, c.second, true), c.ascending) << c.first << " " << c.second;
        EXPECT_EQ(CompareSizeTexts(c.first, c.second, false), -c.ascending) << c.first << " " << c.second;
    }
    std::vector<std::wstring> texts = {L"1.00 GB", L"900 bytes", L"2.50 MB", L"1.00 KB"};
    // std::sort needs a strict order, so the three-way result is tested with < 0. With <= 0 equal
    // texts would each come before the other, which breaks the contract of std::sort.
    std::sort(texts.begin(), texts.end(),
              [](const std::wstring& a, const std::wstring& b) { return CompareSizeTexts(a, b, true) < 0; });
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"900 bytes", L"1.00 KB", L"2.50 MB", L"1.00 GB"}));
}

// The formatter takes seconds since 1970 in UTC and prints local time. The expected text is fixed,
// so the input is shifted by the machine's own offset to let the test pass in any zone.
TEST(ResultsTexts, FileTimesInLocalTimeOrEmpty) {
    TIME_ZONE_INFORMATION zone = {};
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    // Windows gives the bias in minutes as UTC minus local time, hence the addition and the factor
    // 60 below. Five hours west of UTC it is 300, so 18000 seconds are added and the formatter
    // takes them off again. DaylightBias counts only while daylight time is in force.
    long bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : 0);
    // 2021-03-04 05:06:07 in local time.
    const uint64_t local = 1614834367ULL + static_cast<uint64_t>(bias * 60LL);
    EXPECT_EQ(FormatFileTime(local), L"2021-03-04 05:06:07");
    // Zero means that no time is known, so the text is empty and not the first day of 1970.
    EXPECT_EQ(FormatFileTime(0), L"");
    EXPECT_EQ(FormatFileTime(~0ULL), L"");                  // negative as signed
    EXPECT_EQ(FormatFileTime(40000000000ULL), L"");         // past the year 3000
}

// BuildNodePaths walks the result from its roots and gives the nodes a record with a display path.
// A root's name gets a colon, and the levels below it are joined with backslashes. The test also
// covers names that exceed the length limit, a second run over the same nodes and a stop request.
TEST(ResultsTexts, DisplayPathsOfEveryNodeAndBoundedOnes) {
    // The fixture frees the records of its nodes before it releases the result, so the records
    // made by BuildNodePaths need no cleanup here.
    resultstest::FakeResult fake;
    FileNode* root = fake.AddRoot("NTFS0");
    FileNode* users = AddFolder(root, "Users");
    FileNode* a = AddFolder(users, "a");
    FileNode* file = AddFile(a, "photo.JPG", 10);
    FileNode* raw = fake.AddRoot("raw1");
    FileNode* carved = AddFile(raw, "00000001.jpg", 5);
    // A hostile disk nests names far past any buffer.
    FileNode* deep = AddFolder(root, std::string(300, 'x'));
    // Twenty levels of 250 characters below one of 300 make a full path of more than 5300
    // characters, which is past the limit checked further down.
    for (int i = 0; i < 20; ++i) deep = AddFolder(deep, std::string(250, 'y'));
    FileNode* deepFile = AddFile(deep, "end.txt", 1);
    fake.result->roots.push_back(nullptr);  // a null root is passed over

    BuildNodePaths(fake.result);
    const struct {
        FileNode* node;
        const wchar_t* path;
    } cases[] = {{root, L"NTFS0:"},
                 {users, L"NTFS0:\\Users"},
                 {a, L"NTFS0:\\Users\\a"},
                 {file, L"NTFS0:\\Users\\a\\photo.JPG"},
                 {raw, L"raw1:"},
                 {carved, L"raw1:\\00000001.jpg"}};
    for (const auto& c : cases) {
        // ASSERT ends the test on a null record, because the lines after it read through the
        // pointer.
        ASSERT_NE(NodeUIDataOf(c.node), nullptr);
        EXPECT_EQ(NodeUIDataOf(c.node)->path, c.path);
        // A new record starts out checked, so freshly built results have their files selected for
        // recovery.
        EXPECT_EQ(NodeUIDataOf(c.node)->checked, 1);
    }
    ASSERT_NE(NodeUIDataOf(deepFile), nullptr);
    // The long path is cut to exactly kMaxPathText characters. The start survives, as the next
    // check shows: the seven characters of the volume prefix are still there.
    EXPECT_EQ(NodeUIDataOf(deepFile)->path.size(), kMaxPathText);
    EXPECT_EQ(NodeUIDataOf(deepFile)->path.compare(0, 7, L"NTFS0:\\"), 0);

    // A second run keeps the records (and their checks) and leaks nothing.
    NodeUIData* record = NodeUIDataOf(file);
    // Clearing the check makes a reused record distinguishable from a new one, which would come
    // back with checked at 1.
    record->checked = 0;
    BuildNodePaths(fake.result);
    EXPECT_EQ(NodeUIDataOf(file), record);
    EXPECT_EQ(record->checked, 0);
    EXPECT_EQ(record->path, L"NTFS0:\\Users\\a\\photo.JPG");

    // A stop request ends the walk before the first node.
    resultstest::FakeResult other;
    FileNode* lone = other.AddRoot("Fat0");
    volatile long stop = 1;
    // The flag is already set before the call, so even the first root is left without a record.
    BuildNodePaths(other.result, &stop);
    EXPECT_EQ(NodeUIDataOf(lone), nullptr);
}

// A depth of zero goes with having no record: the fixture makes its nodes that way and resets the
// field when it frees a record. The values 1 and 7 play the leftovers, one on a root and one on a
// file two levels down, to show that the whole tree is walked.
TEST(ResultsTexts, ArrivingResultsHaveTheirDepthFieldsCleared) {
    resultstest::FakeResult fake;
    FileNode* root = fake.AddRoot("Fat0");
    FileNode* file = AddFile(AddFolder(root, "d"), "f", 1);
    root->depth = 1;  // what the engine leaves there
    file->depth = 7;
    ClearNodeRecords(fake.result);
    EXPECT_EQ(root->depth, 0u);
    EXPECT_EQ(file->depth, 0u);
}

// A name counts as raw when it is lower-case "raw" followed by at least one digit and nothing
// else. Other case, a missing number, text after the digits or text before the word rules it out.
TEST(ResultsTexts, RawRootsAsTheEngineNamesThem) {
    const struct {
        const wchar_t* name;
        bool raw;
    } cases[] = {{L"raw0", true},   {L"raw12", true},    {L"raw", false},  {L"Raw0", false},
                 {L"raw0x", false}, {L"RawFile", false}, {L"NTFS0", false}, {L"xraw0", false}};
    for (const auto& c : cases) EXPECT_EQ(IsRawRootName(c.name), c.raw) << c.name;
}

// ExtensionOf returns the text from the last dot on with its case kept, and TypeKeyOf looks up the
// lower-case form among the known keys. B.JPG therefore has the extension .JPG but the key .jpg.
// An extension that is missing, unknown or just a dot falls back to the key passed in.
TEST(ResultsTexts, TypeKeysAndShellSafeExtensions) {
    const std::map<std::wstring, int> known = {{L".jpg", 1}, {L".doc", 1}};
    const struct {
        const wchar_t *name, *key, *extension;
    } cases[] = {
        {L"a.jpg", L".jpg", L".jpg"},   {L"B.JPG", L".jpg", L".JPG"},       {L"noext", L"other", L""},
        {L"a.xyz", L"other", L".xyz"},  {L"a.tar.doc", L".doc", L".doc"},   {L"trailing.", L"other", L"."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypeKeyOf(c.name, known, L"other"), c.key) << c.name;
        EXPECT_EQ(ExtensionOf(c.name), c.extension) << c.name;
    }
    EXPECT_TRUE(IsShellSafeExtension(L".jpg"));
    EXPECT_FALSE(IsShellSafeExtension(L""));
    // Forty letters and the dot make 41 characters, which is over the accepted length. The checks
    // below reject a path separator, a wildcard and a control character.
    EXPECT_FALSE(IsShellSafeExtension(L"." + std::wstring(40, L'a')));
    EXPECT_FALSE(IsShellSafeExtension(L".a\\b"));
    EXPECT_FALSE(IsShellSafeExtension(L".*"));
    EXPECT_FALSE(IsShellSafeExtension(L".a\x01"));
}

// Page starts are multiples of 500, and the last one is the highest multiple below the count: 1000
// files end at start 500, 1001 files at 1000. Next stays put when a further page would be empty,
// and back stops at 0. The text ends at the smaller of start + 500 and the count, as in 1000 -
// 1001.
TEST(ResultsTexts, PagesOfFiveHundred) {
    const struct {
        int start, count, first, back, next, last;
        const wchar_t* text;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, L"0 - 0"},
        {0, 499, 0, 0, 0, 0, L"0 - 499"},
        {0, 500, 0, 0, 0, 0, L"0 - 500"},
        {0, 1000, 0, 0, 500, 500, L"0 - 500"},
        {500, 1000, 0, 0, 500, 500, L"500 - 1000"},
        {0, 1001, 0, 0, 500, 1000, L"0 - 500"},
        {1000, 1001, 0, 500, 1000, 1000, L"1000 - 1001"},
        {500, 2500, 0, 0, 1000, 2000, L"500 - 1000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstPageStart(), c.first);
        EXPECT_EQ(PreviousPageStart(c.start), c.back) << c.start << "/" << c.count;
        EXPECT_EQ(NextPageStart(c.start, c.count), c.next) << c.start << "/" << c.count;
        EXPECT_EQ(LastPageStart(c.start, c.count), c.last) << c.start << "/" << c.count;
        EXPECT_EQ(PageCountText(c.start, c.count), c.text);
    }
}

TEST(ResultsTexts, CountedTextsAndTotals) {
    EXPECT_EQ(CountedText(L"Users", 3, false), L"Users(3)");
    EXPECT_EQ(CountedText(L"JPEG image", 12, true), L"JPEG image (12)");
    // The name is cut to the limit before the count is added, so the three characters of "(1)"
    // stay whole.
    EXPECT_EQ(CountedText(std::wstring(5000, L'n'), 1, false).size(), kMaxItemText + 3);
    EXPECT_EQ(SizeTotalsText(1536, 1073741824), L"1.50 KB/1.00 GB");

    resultstest::FakeResult fake;
    FileNode* root = fake.AddRoot("Fat0");
    // The null entry stands for a row without a node; SumSizes has to pass over it.
    std::vector<FileNode*> items = {AddFile(root, "a", 100), AddFile(root, "b", 20), nullptr, AddFile(root, "c", 3)};
    BuildNodePaths(fake.result);
    // Records start checked, so b is taken out by hand: the total is 100 + 20 + 3 = 123, the
    // checked sum 100 + 3 = 103.
    NodeUIDataOf(items[1])->checked = 0;
    uint64_t total = 0, checked = 0;
    SumSizes(items, &total, &checked);
    EXPECT_EQ(total, 123u);
    EXPECT_EQ(checked, 103u);
}

// ---- the trees under the filter

#include "model/ResultFilter.h"
#include "model/ResultsTrees.h"

namespace {

struct TreeCase {
    resultstest::FakeResult fake;
    FileNode *root, *users, *a, *photo, *notes, *doc, *readme, *raw;
    TreeCase() {
        root = fake.AddRoot("NTFS0");
        users = AddFolder(root, "Users");
        readme = AddFile(root, "readme", 0);
        a = AddFolder(users, "a");
        doc = AddFile(users, "deleted.doc", 2048, true);
        photo = AddFile(a, "photo.JPG", 1536);
        notes = AddFile(a, "notes.txt", 10);
        raw = fake.AddRoot("raw1");
        AddFile(raw, "00000001.jpg", 5000);
    }
    // "name:count" of the items that stay, in their order.
    std::vector<std::string> Items(const results::BrowserTrees& trees) {
        std::vector<std::string> out;
        // Pruned items stay in the list with a removed flag, so readers have to skip them. The
        // name bytes can be read as char because the fixture stores narrow names.
        for (const auto& item : trees.pathItems)
            if (!item.removed)
                out.push_back(std::string(reinterpret_cast<const char*>(item.node->name.bytes), item.node->name.length) +
                              ":" + std::to_string(item.count));
        return out;
    }
};

const std::map<std::wstring, int> kKnown = {{L".jpg", 1}, {L".txt", 1}, {L".doc", 1}};

}  // namespace

// An item's count covers its direct children, folders included: NTFS0 has 2 for Users and readme,
// not its four files. Type lists span the roots and ignore case, so .jpg holds photo.JPG and the
// file under raw1. The parent is an index into the same list, negative for the first item.
TEST(ResultsTrees, WithoutAFilterEveryNodeIsShownAndFiledByType) {
    TreeCase c;
    results::BrowserTrees trees;
    results::ComputeBrowserTrees(c.fake.result, nullptr, kKnown, L"extension", &trees);
    EXPECT_EQ(c.Items(trees), (std::vector<std::string>{"NTFS0:2", "Users:2", "a:2", "raw1:1"}));
    EXPECT_EQ(trees.types.at(L".jpg").size(), 2u);
    EXPECT_EQ(trees.types.at(L"extension"), (std::vector<FileNode*>{c.readme}));
    EXPECT_EQ(trees.deleted, (std::vector<FileNode*>{c.doc}));
    // Parents come before their children.
    for (size_t i = 0; i < trees.pathItems.size(); ++i) EXPECT_LT(trees.pathItems[i].parent, static_cast<int>(i));
}

// Counts shrink with the filter. For "photo" the chain down to the file keeps one child per level.
// For "Users" the match covers the files below it, giving three types and the deleted file, while
// readme drops out and leaves NTFS0 with 1.
TEST(ResultsTrees, TheFilterPrunesEmptiedFoldersAndAMatchingFolderShowsAllItsFiles) {
    const struct {
        const wchar_t* name;
        std::vector<std::string> items;
        size_t types, deleted;
    } cases[] = {
        {L"photo", {"NTFS0:1", "Users:1", "a:1"}, 1, 0},
        // A folder whose name holds the text shows every file below it.
        {L"Users", {"NTFS0:1", "Users:2", "a:2"}, 3, 1},
        {L"nothing matches this", {}, 0, 0},
        {L"raw", {"raw1:1"}, 1, 0},  // the volume emptied goes as a whole
    };
    for (const auto& k : cases) {
        // A new tree for each case keeps one filter's effects away from the next.
        TreeCase c;
        ResultFilter filter;
        filter.SetNamePattern(k.name);
        results::BrowserTrees trees;
        results::ComputeBrowserTrees(c.fake.result, &filter, kKnown, L"extension", &trees);
        EXPECT_EQ(c.Items(trees), k.items) << k.name;
        EXPECT_EQ(trees.types.size(), k.types) << k.name;
        EXPECT_EQ(trees.deleted.size(), k.deleted) << k.name;
        // Applying twice gives the same trees.
        results::BrowserTrees again;
        // Same nodes and same filter, but an empty target: a mark left on the nodes by the first
        // run would change these items.
        results::ComputeBrowserTrees(c.fake.result, &filter, kKnown, L"extension", &again);
        EXPECT_EQ(c.Items(again), k.items) << k.name;
    }
}

// HiddenUpToRoot tells whether neither the folder nor a folder above it matches. The last argument
// of FilesOf says whether the filter applies to the files: with "photo", a lists one file when it
// does and both when it does not.
TEST(ResultsTrees, ListItemsOfAFolderPassTheFilterOnlyBelowAHiddenFolder) {
    TreeCase c;
    ResultFilter filter;
    filter.SetNamePattern(L"photo");
    EXPECT_TRUE(results::HiddenUpToRoot(c.a, &filter));
    EXPECT_EQ(results::FilesOf(c.a, &filter, true), (std::vector<FileNode*>{c.photo}));
    EXPECT_EQ(results::FilesOf(c.a, &filter, false), (std::vector<FileNode*>{c.photo, c.notes}));
    filter.SetNamePattern(L"Users");
    // Folder a does not match "Users" itself, but its parent does, and that is enough. Without a
    // filter nothing is hidden.
    EXPECT_FALSE(results::HiddenUpToRoot(c.a, &filter));
    EXPECT_FALSE(results::HiddenUpToRoot(c.a, nullptr));
    EXPECT_TRUE(results::FilesOf(nullptr, &filter, true).empty());
}
