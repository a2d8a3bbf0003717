// ICO, icons (raw type 22, "ico").
// Signature: 00 00 01 00 01 00 (an icon file holding exactly one image).
// Size: the image's byte count (u32 at 14) + its offset (u32 at 18), not above
// the maximum. Files are filtered as they are found and numbered by those kept.
#include <cstring>

#include "FileNode.h"
#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"

namespace {

class ICONFile : public RawFile {
public:
    explicit ICONFile(uint64_t maximumSize) : RawFile(maximumSize) {}
    ~ICONFile() override {
        for (FileNode* n : nodes) n->Release();
    }

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "\x00\x00\x01\x00\x01\x00", 6) == 0; }

    void OnSector(uint64_t sector, const uint8_t* s) override {
        if (!CheckSignature(s)) return;
        uint64_t size = static_cast<uint64_t>(ReadU32(s + 14, true)) + ReadU32(s + 18, true);
        if (size > maximumSize) return;
        FileNode* node = MakeRawNode(RawIco, static_cast<uint32_t>(nodes.size() + 1), sector * 512, size, nullptr);
        if (AcceptFoundFile(&node)) nodes.push_back(node);
    }

    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        if (nodes.empty()) return;
        RawVolumeBounds bounds(volume);
        RawFolder folder(RawIco);
        for (FileNode* n : nodes) {
            n->size = bounds.Clamp(n->dataOffset, n->size);
            folder.Adopt(n, volume);
        }
        nodes.clear();
        folder.HandOut(out);
    }

private:
    std::vector<FileNode*> nodes;
};

}  // namespace

RawFile* NewICONFile(const RawCreation& creation) { return new ICONFile(creation.maximumSize); }
