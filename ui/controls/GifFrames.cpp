/*
 * Walks a GIF's bytes block by block without decoding pixels. ReadScreen comes first: it checks
 * the header and finds where the blocks begin. NextFrame then moves a position held by the caller
 * over them, taking a block's kind from KindAt and its size from BlockLength, and FrameFile copies
 * the header and one recorded span into a new file. The functions share no state, so a Screen and
 * a Frame must be used with the same bytes they were read from.
 */
#include "GifFrames.h"

#include <cstring>

namespace controls {
namespace gif {

namespace {

int U16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The low three bits n mean 2^(n+1) colours of three bytes: 0xF7 gives 3 * (2 << 7) = 768. A clear
// top bit means no table.
size_t ColourTableSize(uint8_t packed) { return (packed & 0x80) ? 3u * (2u << (packed & 7)) : 0; }

// Data sub-blocks from `position`: each size byte and its bytes, up to and including
// the zero-size terminator; 0 when they run past the end.
size_t SubBlocks(const uint8_t* data, size_t size, size_t position) {
    size_t length = 0;
    for (;;) {
        // A block's bytes are checked here one turn late, before the next size byte is read. For
        // 02 AA BB 00 the length goes to 3, then 4.
        if (position >= size || size - position <= length) return 0;
        uint8_t count = data[position + length];
        length += count + 1u;
        if (count == 0) return length;
    }
}

// A fixed head followed by sub-blocks; 0 when either is not all there.
size_t WithSubBlocks(const uint8_t* data, size_t size, size_t position, size_t head) {
    // Position must not pass size, or the unsigned subtraction wraps; BlockLength ensures this, as
    // KindAt gives Unknown at or past the end.
    if (size - position < head) return 0;
    size_t blocks = SubBlocks(data, size, position + head);
    return blocks ? head + blocks : 0;
}

}  // namespace

bool HasSignature(const uint8_t* data, size_t size) {
    return size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

bool ReadScreen(const uint8_t* data, size_t size, Screen& screen) {
    if (!HasSignature(data, size) || size < kHeaderSize) return false;
    size_t table = ColourTableSize(data[10]);
    if (size - kHeaderSize < table) return false;
    screen.width = U16(data + 6);
    screen.height = U16(data + 8);
    screen.colourTableSize = table;
    screen.firstBlock = kHeaderSize + table;
    return true;
}

Block KindAt(const uint8_t* data, size_t size, size_t position) {
    if (position >= size) return Block::Unknown;
    switch (data[position]) {
    case 0x2C: return Block::Image;
    case kTrailer: return Block::Trailer;
    case 0x21:
        if (size - position < 2) return Block::Unknown;
        switch (data[position + 1]) {
        case 0xFF: return Block::Application;
        case 0xFE: return Block::Comment;
        case 0xF9: return Block::GraphicControl;
        case 0x01: return Block::PlainText;
        default: return Block::Unknown;
        }
    default: return Block::Unknown;
    }
}

size_t BlockLength(const uint8_t* data, size_t size, size_t position) {
    switch (KindAt(data, size, position)) {
    case Block::Application: return WithSubBlocks(data, size, position, 14);
    case Block::Comment: return WithSubBlocks(data, size, position, 2);
    case Block::GraphicControl: return size - position >= 8 ? 8 : 0;
    case Block::PlainText: return WithSubBlocks(data, size, position, 15);
    case Block::Image: {
        if (size - position < 10) return 0;
        size_t table = ColourTableSize(data[position + 9]);
        if (size - position - 10 < table) return 0;
        // Ten descriptor bytes, the local colour table and one byte of LZW minimum code size
        // precede the sub-blocks, hence 11 + table.
        return WithSubBlocks(data, size, position, 11 + table);
    }
    case Block::Trailer: return 1;
    default: return 0;
    }
}

bool NextFrame(const uint8_t* data, size_t size, size_t& position, Frame* frame) {
    size_t at = position;
    size_t start = 0;
    bool control = false;
    int delay = -1, disposal = 0;
    for (;;) {
        Block kind = KindAt(data, size, at);
        size_t length = BlockLength(data, size, at);
        if (length == 0 || kind == Block::Trailer || kind == Block::Unknown) return false;
        if (kind == Block::GraphicControl) {
            // A second graphic control before a rendering block ends the walk, as one control
            // belongs to one block.
            if (control) return false;
            control = true;
            start = at;
            delay = U16(data + at + 4);
            disposal = (data[at + 3] >> 2) & 7;
        } else if (kind == Block::PlainText || kind == Block::Image) {
            if (frame) {
                *frame = Frame();
                // Comments and application blocks between the control and the picture lie inside
                // the span; those before the control, or before a picture without one, are left
                // out.
                frame->start = control ? start : at;
                frame->length = at + length - frame->start;
                frame->delay = delay;
                frame->disposal = disposal;
                if (kind == Block::Image) {
                    frame->left = U16(data + at + 1);
                    frame->top = U16(data + at + 3);
                    frame->width = U16(data + at + 5);
                    frame->height = U16(data + at + 7);
                }
            }
            // Only success moves the caller's position; after a false it still stands where the
            // call began.
            position = at + length;
            return true;
        }
        at += length;
    }
}

size_t CountFrames(const uint8_t* data, size_t size, const Screen& screen) {
    size_t position = screen.firstBlock, count = 0;
    while (NextFrame(data, size, position, nullptr)) ++count;
    return count;
}

std::vector<uint8_t> FrameFile(const uint8_t* data, const Screen& screen, const Frame& frame) {
    std::vector<uint8_t> file;
    file.reserve(screen.firstBlock + frame.length + 1);
    file.insert(file.end(), data, data + screen.firstBlock);
    file.insert(file.end(), data + frame.start, data + frame.start + frame.length);
    file.push_back(kTrailer);
    return file;
}

}  // namespace gif
}  // namespace controls
