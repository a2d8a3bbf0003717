// The animated picture control's GIF frame walk over arbitrary bytes: every frame
// it finds lies inside the data, and the frame files it builds are whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "GifFrames.h"

using namespace controls::gif;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Screen screen;
    if (!ReadScreen(data, size, screen)) return 0;
    if (screen.firstBlock > size) abort();
    size_t count = CountFrames(data, size, screen);
    size_t position = screen.firstBlock, built = 0;
    Frame frame;
    while (NextFrame(data, size, position, &frame)) {
        if (frame.start < screen.firstBlock || frame.length == 0 || frame.start + frame.length > size ||
            position > size || frame.disposal < 0 || frame.disposal > 7)
            abort();
        if (FrameFile(data, screen, frame).size() != screen.firstBlock + frame.length + 1) abort();
        ++built;
    }
    if (built != count) abort();
    return 0;
}
