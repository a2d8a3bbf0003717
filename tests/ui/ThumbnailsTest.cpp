// The thumbnail grid and the shared picture routines: fit arithmetic as a case
// table, pictures made by ImageMagick read through an engine of the test's own,
// the ring of 500 slots over 1,000 pictures, restarts while a loader runs, and
// the grid drawn under Wine.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "../model/FakeEngine.h"
#include "NodeSupport.h"
#include "TestSupport.h"
#include "results/FoundPicture.h"
#include "results/ThumbnailsList.h"

using controltest::Pump;

namespace {

std::vector<uint8_t> Sample(const char* name) {
    return testsupport::ReadWholeFile(testsupport::FixturePath(std::string("thumbnails/") + name));
}

// Serves each node's bytes whole sectors at a time, as a volume would.
class PictureEngine : public controltest::RecordingEngine {
public:
    std::map<FileNode*, const std::vector<uint8_t>*> files;
    std::atomic<int> readCount{0};
    bool ReadFileData(FileNode* node, uint64_t offset, void* buffer, uint32_t length) override {
        ++readCount;
        if (offset % 512 || length % 512) return false;  // the buffer must hold whole sectors
        auto it = files.find(node);
        if (it == files.end()) return false;
        const std::vector<uint8_t>& bytes = *it->second;
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < length; ++i) out[i] = offset + i < bytes.size() ? bytes[offset + i] : 0xA5;
        return true;
    }
};

struct Picture {
    FileNode node;
    Picture(const std::vector<uint8_t>& bytes, const char* name, PictureEngine& engine, uint64_t size = 0) {
        node.size = size ? size : bytes.size();
        node.name.Append(name, static_cast<uint32_t>(strlen(name)));
        node.name.narrow = 1;
        node.depth = 0;  // as results arrive in the browser: no record yet
        engine.files[&node] = &bytes;
    }
};

TEST(ThumbnailFit, KeepsTheAspectRatioAndNeverDividesByZero) {
    struct Case {
        int width, height, boxWidth, boxHeight;
        SIZE fit;
    } cases[] = {
        {200, 100, 100, 88, {100, 50}},  // relatively wider: full width
        {60, 120, 100, 88, {44, 88}},    // relatively taller: full height
        {100, 88, 100, 88, {100, 88}},   // same shape
        {10, 10, 100, 88, {88, 88}},     // small pictures grow to the box
        {5000, 1, 100, 88, {100, 1}},    // never thinner than one pixel
        {1, 5000, 100, 88, {1, 88}},
        {200, 100, 0, 0, {1, 1}},        // an empty box
        {0, 100, 100, 88, {0, 0}},       // no pixels
        {100, 0, 100, 88, {0, 0}},
    };
    for (const Case& c : cases) {
        SIZE fit = foundpicture::FitThumbnail(c.width, c.height, c.boxWidth, c.boxHeight);
        EXPECT_EQ(fit.cx, c.fit.cx) << c.width << "x" << c.height << " in " << c.boxWidth << "x" << c.boxHeight;
        EXPECT_EQ(fit.cy, c.fit.cy) << c.width << "x" << c.height << " in " << c.boxWidth << "x" << c.boxHeight;
    }
}

TEST(ThumbnailFit, PreviewScalesDownOnlyAndCentres) {
    struct Case {
        int width, height, clientWidth, clientHeight;
        RECT at;
    } cases[] = {
        {200, 100, 100, 100, {0, 25, 100, 75}},
        {50, 50, 100, 100, {25, 25, 75, 75}},
        {100, 400, 100, 100, {37, 0, 62, 100}},
        {300, 300, 0, 0, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        RECT r = foundpicture::FitPreview(c.width, c.height, c.clientWidth, c.clientHeight);
        EXPECT_EQ(r.left, c.at.left) << c.width << "x" << c.height;
        EXPECT_EQ(r.top, c.at.top) << c.width << "x" << c.height;
        EXPECT_EQ(r.right, c.at.right) << c.width << "x" << c.height;
        EXPECT_EQ(r.bottom, c.at.bottom) << c.width << "x" << c.height;
    }
}

TEST(ThumbnailGeometry, ColumnsCountTheLastCellWithoutItsGap) {
    CThumbnailsList::Layout layout;  // cells of 110 with gaps of 10
    struct Case {
        int clientWidth, columns;
    } cases[] = {{0, 1}, {50, 1}, {109, 1}, {110, 1}, {119, 1}, {120, 1}, {229, 1}, {230, 2}, {350, 3}, {1000, 8}};
    for (const Case& c : cases) EXPECT_EQ(CThumbnailsList::ColumnsFor(c.clientWidth, layout), c.columns) << c.clientWidth;
    layout.cellWidth = layout.horizontalGap = 0;
    EXPECT_EQ(CThumbnailsList::ColumnsFor(500, layout), 1);
}

TEST(ThumbnailPicture, ReadsWholeSectorsAndDecodesOnlyPictures) {
    PictureEngine engine;
    std::vector<uint8_t> wide = Sample("wide.png"), tall = Sample("tall.jpg"), small = Sample("small.gif"),
                         garbage = Sample("garbage.bin"), limit = Sample("limit.png");
    Picture widePicture(wide, "wide.png", engine), tallPicture(tall, "tall.jpg", engine),
        smallPicture(small, "small.gif", engine), garbagePicture(garbage, "garbage.bin", engine),
        limitPicture(limit, "limit.png", engine), overLimit(limit, "over.png", engine, limit.size() + 1),
        empty(wide, "empty.png", engine, 0);
    empty.node.size = 0;
    struct Case {
        FileNode* node;
        bool read;
        int width, height;
    } cases[] = {
        {&widePicture.node, true, 200, 100}, {&tallPicture.node, true, 60, 120}, {&smallPicture.node, true, 50, 50},
        {&garbagePicture.node, true, 0, 0},  {&limitPicture.node, true, 40, 40}, {&overLimit.node, false, 0, 0},
        {&empty.node, false, 0, 0},
    };
    std::vector<uint8_t> buffer;
    for (const Case& c : cases) {
        ASSERT_EQ(foundpicture::ReadPictureBytes(&engine, c.node, buffer), c.read) << testsupport::NodeName(c.node);
        if (!c.read) continue;
        EXPECT_EQ(buffer.size() % 512, 0u);
        HGLOBAL memory = nullptr;
        Gdiplus::Image* picture =
            foundpicture::LoadPictureMemory(buffer.data(), static_cast<size_t>(c.node->size), &memory);
        EXPECT_EQ(picture != nullptr, c.width != 0) << testsupport::NodeName(c.node);
        if (picture) {
            EXPECT_EQ(static_cast<int>(picture->GetWidth()), c.width);
            EXPECT_EQ(static_cast<int>(picture->GetHeight()), c.height);
        } else {
            EXPECT_EQ(memory, nullptr);
        }
        delete picture;
        if (memory) GlobalFree(memory);
    }
    EXPECT_FALSE(foundpicture::ReadPictureBytes(nullptr, &widePicture.node, buffer));
    EXPECT_FALSE(foundpicture::ReadPictureBytes(&engine, nullptr, buffer));
}

struct GridFixture : ::testing::Test {
    controltest::RecordingParent parent;
    CThumbnailsList grid;
    PictureEngine engine;
    std::vector<uint8_t> small = Sample("small.gif");
    std::vector<std::unique_ptr<Picture>> pictures;

    void SetUp() override {
        ASSERT_TRUE(parent.Create(480, 400));
        grid.SetEngine(&engine);
        // Three columns of cells 110 x 130 with gaps of 10; about three rows show.
        ASSERT_TRUE(grid.Create(&parent, RECT{0, 0, 350 + GetSystemMetrics(SM_CXVSCROLL), 400}));
    }
    std::vector<FileNode*> Make(int count, const std::vector<uint8_t>& bytes, uint64_t size = 0) {
        std::vector<FileNode*> items;
        for (int i = 0; i < count; ++i) {
            pictures.push_back(std::make_unique<Picture>(bytes, "picture.gif", engine, size));
            items.push_back(&pictures.back()->node);
        }
        return items;
    }
    // A thousand files; only the first and the last are decoded (decoding under Wine is slow),
    // the others are empty and get a slot without a picture.
    std::vector<FileNode*> Thousand() {
        std::vector<FileNode*> items = Make(1, small);
        for (FileNode* n : Make(998, small)) n->size = 0, items.push_back(n);
        for (FileNode* n : Make(1, small)) items.push_back(n);
        return items;
    }
    // Lets every pass and every restart run to its end.
    void Settle() {
        for (int round = 0; round < 50; ++round) {
            grid.WaitForLoader();
            Pump(20);
            if (!grid.LoaderRunning()) {
                grid.WaitForLoader();
                Pump(10);
                if (!grid.LoaderRunning()) return;
            }
        }
    }
};

TEST_F(GridFixture, TheRingSlidesToTheEndAndBackOverAThousandPictures) {
    EXPECT_EQ(grid.Columns(), 3);
    grid.SetItems(Thousand());
    Settle();
    // The visible rows and 250 items beyond them.
    const int target = grid.LastVisibleItem() + 250;
    EXPECT_EQ(grid.FirstLoaded(), 0);
    EXPECT_EQ(grid.LastLoaded(), target);
    EXPECT_EQ(grid.SlotCount(), target + 1);

    grid.SendMessage(WM_VSCROLL, SB_BOTTOM);
    Settle();
    EXPECT_EQ(grid.ScrollPosition(), grid.ScrollMax());
    EXPECT_EQ(grid.LastVisibleItem(), 999);
    EXPECT_EQ(grid.FirstLoaded(), 500);
    EXPECT_EQ(grid.LastLoaded(), 999);
    EXPECT_EQ(grid.SlotCount(), CThumbnailsList::kRingSize);
    SIZE size;
    POINT offset;
    ASSERT_TRUE(grid.LoadedThumbnail(999, &size, &offset));
    EXPECT_EQ(size.cx, 88);  // 50 x 50 in the box of 106 x 88
    EXPECT_EQ(size.cy, 88);
    EXPECT_EQ(offset.x, 9);
    EXPECT_EQ(offset.y, 0);
    EXPECT_FALSE(grid.LoadedThumbnail(499, &size, &offset));

    grid.SendMessage(WM_VSCROLL, SB_TOP);
    Settle();
    EXPECT_EQ(grid.FirstLoaded(), 0);
    EXPECT_EQ(grid.LastLoaded(), 499);
    EXPECT_EQ(grid.SlotCount(), CThumbnailsList::kRingSize);
    ASSERT_TRUE(grid.LoadedThumbnail(0, &size, &offset));
    EXPECT_EQ(size.cx, 88);
    EXPECT_FALSE(grid.LoadedThumbnail(500, &size, &offset));
}

TEST_F(GridFixture, ScrollingWhileALoaderRunsRestartsItFromTheNewPosition) {
    grid.SetItems(Thousand());
    // At once, while the first pass has barely begun.
    grid.SendMessage(WM_VSCROLL, SB_BOTTOM);
    Settle();
    EXPECT_EQ(grid.LastLoaded(), 999);
    EXPECT_EQ(grid.FirstLoaded(), 500);
    EXPECT_GE(grid.Passes(), 1);
    // New items stop the loader and start again from the top.
    grid.SetItems(Make(3, small));
    Settle();
    EXPECT_EQ(grid.ScrollPosition(), 0);
    EXPECT_EQ(grid.FirstLoaded(), 0);
    EXPECT_EQ(grid.LastLoaded(), 2);
}

TEST_F(GridFixture, FilesOverTheLimitAndGarbageGetNoThumbnailAndAreNotRead) {
    std::vector<uint8_t> garbage = Sample("garbage.bin");
    std::vector<FileNode*> items = Make(1, small, 6 * 1024 * 1024);
    std::vector<FileNode*> rest = Make(1, garbage);
    items.push_back(rest[0]);
    grid.SetItems(items);
    Settle();
    EXPECT_EQ(engine.readCount, 1);  // only the garbage file was read
    SIZE size;
    POINT offset;
    ASSERT_TRUE(grid.LoadedThumbnail(0, &size, &offset));
    EXPECT_EQ(size.cx, 0);
    ASSERT_TRUE(grid.LoadedThumbnail(1, &size, &offset));
    EXPECT_EQ(size.cx, 0);
}

TEST_F(GridFixture, AnEmptyListStartsNoLoaderAndHasNoScrollRange) {
    grid.SetItems({});
    EXPECT_FALSE(grid.LoaderRunning());
    EXPECT_EQ(grid.Passes(), 0);
    EXPECT_EQ(grid.ScrollMax(), 0);
    EXPECT_EQ(grid.LastVisibleItem(), -1);
    controltest::Settle(grid);  // paints white without a cell
    controltest::ClientCapture shot(grid);
    EXPECT_EQ(shot.At(50, 50), RGB(255, 255, 255));
}

TEST_F(GridFixture, DestroyingTheWindowWhileLoadingEndsTheLoaderFirst) {
    grid.SetItems(Thousand());
    grid.DestroyWindow();
    EXPECT_FALSE(grid.LoaderRunning());
    EXPECT_EQ(grid.SlotCount(), 0);
    Pump(30);  // nothing is posted to the gone window
}

TEST_F(GridFixture, DrawsThumbnailsPlaceholdersAndFlipsChecks) {
    std::vector<uint8_t> wide = Sample("wide.png"), tall = Sample("tall.jpg");
    std::vector<FileNode*> items = Make(1, wide);
    for (FileNode* n : Make(1, tall)) items.push_back(n);
    for (FileNode* n : Make(1, small, 6 * 1024 * 1024)) items.push_back(n);
    grid.SetItems(items);
    Settle();
    controltest::Settle(grid);
    {
        controltest::ClientCapture shot(grid);
        shot.Save(L"thumbnails-grid.png");
        // The wide picture fills the box's width, centred vertically: red at the box's middle.
        EXPECT_EQ(shot.At(2 + 50, 2 + 44), RGB(255, 0, 0));
        EXPECT_EQ(shot.At(2 + 50, 2 + 5), RGB(231, 242, 250));  // the box above it
        // The tall JPEG is blue (near enough) at the middle of the second cell.
        COLORREF blue = shot.At(120 + 2 + 50, 2 + 44);
        EXPECT_LT(GetRValue(blue), 40);
        EXPECT_GT(GetBValue(blue), 200);
        EXPECT_EQ(shot.At(0, 0), RGB(177, 217, 251));  // the frame
        EXPECT_EQ(shot.At(115, 50), RGB(255, 255, 255));  // the gap
    }
    EXPECT_TRUE(grid.IsChecked(0));
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 100));
    EXPECT_FALSE(grid.IsChecked(0));
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));  // on the picture: no change
    EXPECT_FALSE(grid.IsChecked(0));
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(128, 100));
    EXPECT_FALSE(grid.IsChecked(1));
}

}  // namespace
