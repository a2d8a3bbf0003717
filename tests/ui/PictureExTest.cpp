// The animated picture: a still GIF without a thread, frame delays and disposal
// of a GIF made by ImageMagick, the animation thread, and truncated and hostile
// GIFs that fail safely.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "TestSupport.h"
#include "controls/GifFrames.h"
#include "controls/PictureEx.h"

using controls::CPictureEx;
namespace gif = controls::gif;

namespace {

// Widens the path character by character, which is right for ASCII paths.
std::wstring Fixture(const char* name) {
    std::string path = testsupport::FixturePath(std::string("picture/") + name);
    return std::wstring(path.begin(), path.end());
}

std::vector<uint8_t> FixtureBytes(const char* name) {
    return testsupport::ReadWholeFile(testsupport::FixturePath(std::string("picture/") + name));
}

const COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kLime = RGB(0, 255, 0);

// The picture is declared after its parent and so is destroyed first, while the parent window
// still exists.
struct PictureFixture : ::testing::Test {
    controltest::RecordingParent parent;
    CPictureEx picture;
    void SetUp() override {
        ASSERT_TRUE(parent.Create(200, 200));
        ASSERT_TRUE(picture.Create(L"", WS_VISIBLE, RECT{10, 10, 110, 110}, &parent));
    }
    BOOL LoadBytes(const std::vector<uint8_t>& bytes) {
        // A moveable block of size 0 has no memory behind it, so an empty input still gets one
        // byte, while the loader is told the true size of 0.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
        if (!bytes.empty()) std::memcpy(GlobalLock(block), bytes.data(), bytes.size()), GlobalUnlock(block);
        BOOL loaded = picture.LoadFromMemory(block, static_cast<DWORD>(bytes.size()));
        // The block is freed before the callers draw, so the picture must have taken what it needs
        // from it by the time LoadFromMemory returns.
        GlobalFree(block);
        return loaded;
    }
};

TEST_F(PictureFixture, OneFrameGifAndOtherPicturesDrawWithoutAThread) {
    ASSERT_TRUE(picture.Load(Fixture("still.gif")));
    EXPECT_TRUE(picture.IsGif());
    EXPECT_TRUE(picture.HasStill());
    // A GIF with a single frame is kept as a still picture, not as an animation of one, which is
    // why the count is 0.
    EXPECT_EQ(picture.FrameCount(), 0u);
    EXPECT_EQ(picture.PictureSize().cx, 16);
    EXPECT_EQ(picture.PictureSize().cy, 12);
    EXPECT_EQ(picture.GetWindowRect().right - picture.GetWindowRect().left, 16);  // the window takes the picture's size
    EXPECT_TRUE(picture.Draw());
    EXPECT_FALSE(picture.IsAnimating());
    EXPECT_EQ(picture.PixelAt(8, 6), RGB(255, 255, 0));
    controltest::Settle(parent);
    controltest::ClientCapture shot(picture);
    EXPECT_EQ(shot.At(3, 3), RGB(255, 255, 0));
    picture.Stop();  // never played: returns at once

    ASSERT_TRUE(picture.Load(Fixture("still.bmp")));
    EXPECT_FALSE(picture.IsGif());
    EXPECT_EQ(picture.PictureSize().cx, 24);
    EXPECT_TRUE(picture.Draw());
    EXPECT_EQ(picture.PixelAt(12, 10), kBlue);

    // A failed load also drops the picture shown before; the bitmap from the previous step must
    // not stay behind.
    EXPECT_FALSE(picture.Load(Fixture("missing.gif")));
    EXPECT_FALSE(picture.HasStill());
    EXPECT_FALSE(picture.Draw());
}

TEST_F(PictureFixture, FramesKeepTheirDelaysAndDisposalMethods) {
    ASSERT_TRUE(picture.Load(Fixture("anim.gif")));
    ASSERT_EQ(picture.FrameCount(), 3u);
    struct Expected {
        int left, top, width, height, delay, disposal;
    } expected[] = {{0, 0, 40, 30, 25, 1}, {5, 5, 10, 10, 3, 3}, {20, 10, 10, 10, 7, 2}};
    for (size_t i = 0; i < 3; ++i) {
        CPictureEx::FrameInfo f = picture.Frame(i);
        EXPECT_NE(f.picture, nullptr);
        EXPECT_EQ(f.left, expected[i].left) << i;
        EXPECT_EQ(f.top, expected[i].top) << i;
        EXPECT_EQ(f.width, expected[i].width) << i;
        EXPECT_EQ(f.height, expected[i].height) << i;
        EXPECT_EQ(f.delay, expected[i].delay) << i;
        EXPECT_EQ(f.disposal, expected[i].disposal) << i;
    }
    // Delays are in hundredths of a second. Anything below 5, the missing delay -1 included, waits
    // 100 ms; from 5 on the wait is ten times the delay, so 7 gives 70 ms.
    struct Wait {
        int delay;
        DWORD ms;
    } waits[] = {{-1, 100}, {0, 100}, {3, 100}, {4, 100}, {5, 50}, {7, 70}, {25, 250}};
    for (const Wait& w : waits) EXPECT_EQ(CPictureEx::FrameWait(w.delay), w.ms) << w.delay;

    // The animation step by step, as its thread takes it.
    picture.ShowFrame();
    EXPECT_EQ(picture.PixelAt(8, 8), kRed);
    picture.DisposeFrame();
    picture.NextFrame();
    picture.ShowFrame();
    EXPECT_EQ(picture.PixelAt(8, 8), kBlue);
    // Frame 1 covers 5 to 14 in both directions, so (2, 2) still shows frame 0, whose disposal 1
    // left it in place.
    EXPECT_EQ(picture.PixelAt(2, 2), kRed);
    picture.DisposeFrame();  // disposal 3: the area under the frame as it was
    EXPECT_EQ(picture.PixelAt(8, 8), kRed);
    picture.NextFrame();
    picture.ShowFrame();
    // The third frame begins at (20, 10) and is 10 by 10, so (25, 15) is its middle.
    EXPECT_EQ(picture.PixelAt(25, 15), kLime);
    picture.DisposeFrame();  // disposal 2: the background colour
    EXPECT_EQ(picture.PixelAt(25, 15), picture.Background());
    EXPECT_EQ(picture.PixelAt(8, 8), kRed);
    picture.NextFrame();  // after the last frame: the whole picture is cleared
    EXPECT_EQ(picture.CurrentFrame(), 0u);
    EXPECT_EQ(picture.PixelAt(8, 8), picture.Background());
}

TEST_F(PictureFixture, AnimationThreadPlaysAndStops) {
    ASSERT_TRUE(picture.Load(Fixture("anim.gif")));
    // Draw returns FALSE for an animation as well as for an empty picture, so IsAnimating is
    // needed to tell the two apart.
    EXPECT_FALSE(picture.Draw());  // an animation starts its thread
    EXPECT_TRUE(picture.IsAnimating());
    bool sawBlue = false;
    // Polls for roughly two seconds or more. One pass holds the blue frame for 100 ms, since its
    // delay of 3 is raised, so polling every 10 ms has several chances to see it.
    for (int i = 0; i < 200 && !sawBlue; ++i) {
        controltest::Pump(10);
        sawBlue = picture.PixelAt(8, 8) == kBlue;
    }
    EXPECT_TRUE(sawBlue);
    DWORD start = GetTickCount();
    picture.Stop();
    // The unsigned difference stays right even if the tick count wraps between the two calls.
    EXPECT_LT(GetTickCount() - start, 1000u);
    EXPECT_FALSE(picture.IsAnimating());
    EXPECT_FALSE(picture.Draw());  // resumes where it stopped
    EXPECT_TRUE(picture.IsAnimating());
    // Unloading has to end the thread as well as drop the frames, because the thread draws from
    // them.
    picture.UnLoad();
    EXPECT_FALSE(picture.IsAnimating());
    EXPECT_EQ(picture.FrameCount(), 0u);
    EXPECT_FALSE(picture.Draw());
    // Destroyed while playing: the window's end stops the thread.
    ASSERT_TRUE(picture.Load(Fixture("anim.gif")));
    picture.Draw();
    picture.DestroyWindow();
    EXPECT_FALSE(picture.IsAnimating());
}

TEST_F(PictureFixture, TruncatedAndHostileGifsFailSafely) {
    std::vector<uint8_t> anim = FixtureBytes("anim.gif");
    ASSERT_GT(anim.size(), 100u);
    // Every cut of the file: the header first, then the frames that are whole.
    for (size_t cut = 0; cut < anim.size(); ++cut) {
        std::vector<uint8_t> part(anim.begin(), anim.begin() + cut);
        BOOL loaded = LoadBytes(part);
        if (cut < gif::kHeaderSize) {
            EXPECT_FALSE(loaded) << cut;
        }
        // Past the header either result is allowed, as a cut may fall after a whole frame; what
        // must hold is that no more frames appear than the file has.
        if (loaded) {
            EXPECT_LE(picture.FrameCount(), 3u);
        }
        picture.Draw();
        // Draw may have started the thread, so it is stopped before the next cut replaces the
        // picture.
        picture.Stop();
    }

    gif::Screen screen;
    ASSERT_TRUE(gif::ReadScreen(anim.data(), anim.size(), screen));
    // The intact file is walked once to learn where its blocks lie; the damaged copies below are
    // patched at these positions.
    size_t position = screen.firstBlock;
    std::vector<gif::Frame> frames;
    gif::Frame frame;
    while (gif::NextFrame(anim.data(), anim.size(), position, &frame)) frames.push_back(frame);
    ASSERT_EQ(frames.size(), 3u);

    struct Hostile {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Hostile> cases;
    std::vector<uint8_t> table = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0x87, 0, 0, 1, 2, 3};
    cases.push_back({"global colour table longer than the file", table});
    std::vector<uint8_t> unknown = anim;
    unknown[screen.firstBlock] = 0x99;
    cases.push_back({"unrecognised first block", unknown});
    std::vector<uint8_t> runaway = anim;
    size_t image = frames[0].start + frames[0].length - 1;  // the first frame's terminator
    // In the terminator's place 0xFF reads as a sub-block length of 255, but only 39 bytes follow
    // it after the resize.
    runaway[image] = 0xFF;
    runaway.resize(image + 40);
    cases.push_back({"sub-block past the end", runaway});
    std::vector<uint8_t> undecodable = anim;
    // Every frame is damaged, since a single one left whole could still make the load succeed.
    for (const gif::Frame& f : frames) {
        // Each frame's image data replaced by codes no decoder reads: a minimum code size of 0xFF.
        size_t descriptor = f.start + f.length;
        // The value 0x2C may also occur inside an extension before the image, so a match counts
        // only if the block starting there ends exactly where the frame does.
        for (size_t at = f.start; at < f.start + f.length; ++at)
            if (undecodable[at] == 0x2C && gif::BlockLength(undecodable.data(), undecodable.size(), at) ==
                                                   f.start + f.length - at) {
                descriptor = at;
                break;
            }
        ASSERT_LT(descriptor, f.start + f.length);
        // The code size follows the 10-byte descriptor and a colour table, if the flag 0x80 says
        // there is one. Low bits of 1 give 3 * (2 << 1) = 12 table bytes, which puts it at
        // descriptor + 22.
        size_t codeSize = descriptor + 10 + ((undecodable[descriptor + 9] & 0x80) ? 3u * (2u << (undecodable[descriptor + 9] & 7)) : 0);
        undecodable[codeSize] = 0xFF;
    }
    cases.push_back({"frames the picture service cannot decode", undecodable});
    std::vector<uint8_t> huge = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                 0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 0, 0x3B};
    cases.push_back({"a screen of 65535 by 65535 with an empty image", huge});
    for (const Hostile& h : cases) {
        EXPECT_FALSE(LoadBytes(h.bytes)) << h.what;
        EXPECT_EQ(picture.FrameCount(), 0u) << h.what;
        EXPECT_FALSE(picture.Draw()) << h.what;
    }
    // A size larger than the block is not read past the block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    std::memcpy(GlobalLock(block), "GIF89a\x10\x00", 8);
    GlobalUnlock(block);
    // The size passed is 1 MiB against a block of 8 bytes, so the loader has to limit itself by
    // the block's real size.
    EXPECT_FALSE(picture.LoadFromMemory(block, 1 << 20));
    GlobalFree(block);
}

}  // namespace
