// Found-file names stored as UTF-8 bytes (ext, UFS): what decodes must encode
// back to the very bytes, and a name keeps either that UTF-16 text or, for
// bytes that are no UTF-8, the bytes as stored.
#include <cstring>
#include <vector>

#include "varnis/FileNode.h"
#include "ScanHelpers.h"

namespace {

std::vector<uint8_t> EncodeUtf8(const std::vector<uint8_t>& utf16) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
        uint32_t c = utf16[i] | (utf16[i + 1] << 8);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < utf16.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + ((utf16[i + 2] | (utf16[i + 3] << 8)) - 0xDC00);
            i += 2;
        }
        if (c < 0x80) {
            out.push_back(static_cast<uint8_t>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
            out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<uint8_t>(0xF0 | (c >> 18)));
            out.push_back(static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Directory entries hold at most 255 bytes of name.
    uint32_t n = static_cast<uint32_t>(size < 255 ? size : 255);
    std::vector<uint8_t> wide;
    bool valid = DecodeUtf8(data, n, &wide);
    if (valid && EncodeUtf8(wide) != std::vector<uint8_t>(data, data + n)) __builtin_trap();
    FileNodeName name;
    SetUtf8Name(&name, data, n);
    if (name.narrow) {
        if (name.length != n || (n && std::memcmp(name.bytes, data, n) != 0)) __builtin_trap();
    } else if (!valid || name.length != wide.size() || std::memcmp(name.bytes, wide.data(), wide.size()) != 0) {
        __builtin_trap();
    }
    return 0;
}
