#pragma once
// Taking a GIF file apart into its frames, each wrapped into a small GIF of its
// own (the file's header and global colour table, the frame's blocks, a trailer)
// for the picture service to decode. Pure functions over the file's bytes: every
// length read from the file is checked against the bytes that are there.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace controls {
namespace gif {

const size_t kHeaderSize = 13;
const uint8_t kTrailer = 0x3B;

struct Screen {
    int width = 0, height = 0;
    size_t colourTableSize = 0;  // of the global colour table
    size_t firstBlock = 0;       // the read position behind the table
};

// A GIF87a or GIF89a signature at the start of the data.
bool HasSignature(const uint8_t* data, size_t size);
// The logical screen; false when the data is no GIF or too short for its header and colour table.
bool ReadScreen(const uint8_t* data, size_t size, Screen& screen);

enum class Block { Application, Comment, GraphicControl, PlainText, Image, Trailer, Unknown };
Block KindAt(const uint8_t* data, size_t size, size_t position);
// The length of the whole block at `position`; 0 for an unrecognised block, one
// measured at 0 bytes or one that would pass the end of the data.
size_t BlockLength(const uint8_t* data, size_t size, size_t position);

struct Frame {
    size_t start = 0, length = 0;  // from the graphic control extension (or the rendering block) to its end
    int delay = -1;                // hundredths of a second; -1 without a graphic control extension
    int disposal = 0;
    int left = 0, top = 0, width = 0, height = 0;
};

// Moves `position` past one graphic rendering block and what belongs to it;
// false at the trailer or at a block it cannot measure. With `frame`, records the frame's span and timing.
bool NextFrame(const uint8_t* data, size_t size, size_t& position, Frame* frame);
size_t CountFrames(const uint8_t* data, size_t size, const Screen& screen);
// The frame as a GIF of its own.
std::vector<uint8_t> FrameFile(const uint8_t* data, const Screen& screen, const Frame& frame);

}  // namespace gif
}  // namespace controls
