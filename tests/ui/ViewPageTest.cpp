// The preview page: pictures made by ImageMagick read through an engine of the
// test's own, fitted and centred in the pane, the 5 MiB limit, and the texts
// shown without a picture.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "../model/FakeEngine.h"
#include "TestSupport.h"
#include "results/ViewPage.h"

namespace {

std::vector<uint8_t> Sample(const char* name) {
    return testsupport::ReadWholeFile(testsupport::FixturePath(std::string("thumbnails/") + name));
}

// Serves file contents from memory by node address and accepts only offsets and lengths that are
// multiples of 512, so a page that asks for an exact byte count gets a failed read. A read past
// the end still succeeds and is filled with zeros: 1024 bytes of a 700-byte file end in 324 zeros.
class BytesEngine : public controltest::RecordingEngine {
public:
    // Holds borrowed pointers on both sides. The nodes and byte vectors of the fixture must stay
    // where they are while the engine is in use.
    std::map<FileNode*, const std::vector<uint8_t>*> files;
    bool ReadFileData(FileNode* node, uint64_t offset, void* buffer, uint32_t length) override {
        if (offset % 512 || length % 512) return false;
        auto it = files.find(node);
        if (it == files.end()) return false;
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < length; ++i) out[i] = offset + i < it->second->size() ? (*it->second)[offset + i] : 0;
        return true;
    }
};

struct ViewPageFixture : ::testing::Test {
    controltest::RecordingParent parent;
    CViewPage page;
    BytesEngine engine;
    // Must not grow after SetUp, since the engine's map is keyed by the addresses of these
    // elements.
    std::vector<FileNode> nodes{6};
    std::vector<uint8_t> wide = Sample("wide.png"), small = Sample("small.gif"), limit = Sample("limit.png"),
                         garbage = Sample("garbage.bin");
    void SetUp() override {
        ASSERT_TRUE(parent.Create(200, 200));
        wchar_t layout[] = L"Tahoma,9,400,0,0,0,0,0,243,243,243";
        ASSERT_TRUE(page.CreateChild(RECT{0, 0, 100, 100}, &parent, layout, CViewPage::kTemplateId));
        page.ShowWindow(SW_SHOW);
        page.SetEngine(&engine);
        const std::vector<uint8_t>* bytes[] = {&wide, &small, &limit, &limit, &garbage, &wide};
        for (size_t i = 0; i < nodes.size(); ++i) {
            engine.files[&nodes[i]] = bytes[i];
            nodes[i].size = bytes[i]->size();
        }
        // Nodes 2 and 3 share the same bytes, so the declared size alone decides between picture
        // and no preview.
        nodes[3].size = limit.size() + 1;  // one byte over the limit
        // The bytes are a good picture, so an empty preview here can come only from the size of 0.
        nodes[5].size = 0;
    }
};

TEST_F(ViewPageFixture, PicturesAreFittedAndCentred) {
    page.ShowFile(&nodes[0], true);
    ASSERT_TRUE(page.HasPicture());
    RECT at = page.PictureRect();
    // The picture takes the full width of 100 and a height of 50, which leaves (100 - 50) / 2 = 25
    // above and below.
    EXPECT_EQ(at.left, 0);
    EXPECT_EQ(at.top, 25);
    EXPECT_EQ(at.right, 100);
    EXPECT_EQ(at.bottom, 75);
    controltest::Settle(page);
    {
        controltest::ClientCapture shot(page);
        shot.Save(L"preview-wide.png");
        EXPECT_EQ(shot.At(50, 50), RGB(255, 0, 0));
        // The margin shows the same 243,243,243 that ends the layout string in SetUp.
        EXPECT_EQ(shot.At(50, 10), RGB(243, 243, 243));
    }
    page.ShowFile(&nodes[1], true);
    at = page.PictureRect();
    // A width of 50 in a pane of 100 leaves 25 on each side; the picture does not fill the pane.
    EXPECT_EQ(at.left, 25);
    EXPECT_EQ(at.top, 25);
    EXPECT_EQ(at.right, 75);
    controltest::Settle(page);
    controltest::ClientCapture shot(page);
    EXPECT_EQ(shot.At(50, 50), RGB(0, 255, 0));
    EXPECT_EQ(shot.At(20, 50), RGB(243, 243, 243));
}

TEST_F(ViewPageFixture, TheLimitAndGarbageShowNoPreviewAndNullClears) {
    // The case with a picture comes first, so the next one also proves that an earlier picture is
    // dropped.
    struct Case {
        size_t node;
        bool picture;
    } cases[] = {{2, true}, {3, false}, {4, false}, {5, false}};
    for (const Case& c : cases) {
        page.ShowFile(&nodes[c.node], true);
        EXPECT_EQ(page.HasPicture(), c.picture) << c.node;
        EXPECT_EQ(page.NoPreview(), !c.picture) << c.node;
    }
    EXPECT_EQ(page.PlaceholderText(), L"No preview available.");
    controltest::Settle(page);
    {
        controltest::ClientCapture shot(page);
        shot.Save(L"preview-none.png");
        // The placeholder's dark pixels must lie below row 30, with the top 20 rows left empty.
        EXPECT_GT(shot.DarkPixels(RECT{0, 30, 100, 100}), 20);
        EXPECT_EQ(shot.DarkPixels(RECT{0, 0, 100, 20}), 0);
    }
    // No selection is a state of its own: there is no picture, yet NoPreview is false and the text
    // asks for a choice.
    page.ShowFile(nullptr, true);
    EXPECT_FALSE(page.HasPicture());
    EXPECT_FALSE(page.NoPreview());
    EXPECT_EQ(page.PlaceholderText(), L"Select a item from the list below to preview.");
}

}  // namespace
