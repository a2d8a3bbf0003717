#include "Lznt1.h"

#include <cstring>

namespace {

const uint16_t ChunkCompressed = 0x8000;
const uint16_t ChunkSignatureMask = 0x7000;
const uint16_t ChunkSignature = 0x3000;
const uint16_t ChunkSizeMask = 0x0FFF;

// The bits of a back-reference token that give its length: the rest give the
// distance, and a chunk's later bytes need more distance bits to reach its start.
uint32_t LengthBits(size_t position) {
    uint32_t bits = 12;
    for (size_t i = position - 1; i >= 0x10; i >>= 1) --bits;
    return bits;
}

// One compressed chunk of `length` bytes into at most `room` bytes of out.
// False when it is damaged; *written counts the sound bytes either way.
bool DecodeChunk(const uint8_t* in, size_t length, uint8_t* out, size_t room, size_t* written) {
    const uint8_t* end = in + length;
    size_t at = 0;
    *written = 0;
    while (in < end) {
        uint8_t tags = *in++;
        for (int bit = 0; bit < 8 && in < end; ++bit, tags >>= 1) {
            if (!(tags & 1)) {
                if (at >= Lznt1ChunkSize) return false;
                if (at < room) out[at] = *in;
                ++in;
                ++at;
            } else {
                if (end - in < 2 || at == 0) return false;
                uint16_t token = static_cast<uint16_t>(in[0] | (in[1] << 8));
                in += 2;
                uint32_t bits = LengthBits(at);
                size_t distance = (token >> bits) + 1u;
                size_t count = (token & ((1u << bits) - 1)) + 3u;
                if (distance > at || count > Lznt1ChunkSize - at) return false;
                // Byte by byte: a reference may overlap the bytes it makes.
                for (size_t k = 0; k < count; ++k, ++at)
                    if (at < room) out[at] = out[at - distance];
            }
            *written = at < room ? at : room;
        }
    }
    return true;
}

}  // namespace

bool Lznt1Decompress(const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength, size_t* produced) {
    size_t done = 0;
    size_t at = 0;
    bool sound = true;
    while (done < outLength && inLength - at >= 2) {
        uint16_t header = static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
        if (header == 0) break;
        if ((header & ChunkSignatureMask) != ChunkSignature) {
            sound = false;
            break;
        }
        size_t length = (header & ChunkSizeMask) + 1u;
        at += 2;
        bool cut = length > inLength - at;
        if (cut) length = inLength - at;
        size_t room = outLength - done < Lznt1ChunkSize ? outLength - done : Lznt1ChunkSize;
        size_t written = 0;
        if (header & ChunkCompressed) {
            sound = DecodeChunk(in + at, length, out + done, room, &written);
        } else {
            written = length < room ? length : room;
            std::memcpy(out + done, in + at, written);
        }
        if (!sound || cut) {
            done += written;
            sound = false;
            break;
        }
        at += length;
        std::memset(out + done + written, 0, room - written);
        done += room;
    }
    *produced = done;
    return sound;
}
