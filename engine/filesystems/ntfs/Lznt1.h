#pragma once
// The LZNT1 decoder of NTFS compressed streams. Pure over bytes: the caller
// reads a compression unit's clusters, the decoder never touches a device.

#include <cstddef>
#include <cstdint>

// Each chunk of a compressed stream stands for this many bytes of the file.
const size_t Lznt1ChunkSize = 4096;

// Decodes the chunks of one compression unit from `in` into `out`. Chunks follow
// one another until a zero header, the end of the input or a full output; a
// chunk that decodes to fewer than 4096 bytes is padded with zeros. True when
// every chunk met was sound; false at the first damaged one (a bad header, a
// chunk cut short, a reference before the chunk's start or past its end).
// *produced counts the bytes of `out` written: the whole stream, or what was
// decoded before the damage. Bytes of `out` past *produced are left as they were.
bool Lznt1Decompress(const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength, size_t* produced);
