// XML documents (raw type 60, "xml") and SVG pictures (raw type 4, "svg"), told
// apart by the name of the root element.
// Signature: an XML declaration "<?xml " at the start of a sector; the root
// element's start tag must begin in that sector.
// Maximum size: each type's own; the recogniser follows a document up to the
// larger of the two.
// End: the root's closing tag, searched in each sector together with the one
// before it as the sectors pass by; the document ends right after it. A
// document whose closing tag is not found is not reported.
#include <cstring>
#include <map>
#include <string>

#include "FileNode.h"
#include "../core/ScanHelpers.h"
#include "RawRecognisers.h"
#include "RawTrailer.h"

namespace {

const uint8_t KeyXml = 1, KeySvg = 2;

bool EndsName(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

// The name of the first element of the sector, past declarations, processing
// instructions, comments and document type declarations. It ends at XML white
// space, ">" or "/", so a start tag without attributes and one whose
// attributes begin on the next line are both named.
std::string RootName(const uint8_t* s) {
    for (int i = 0; i < 512; ++i) {
        if (s[i] != '<') continue;
        if (i >= 510) return std::string();
        if (s[i + 1] == '?' || s[i + 1] == '!') continue;
        int j = i + 1;
        while (j < 512 && !EndsName(s[j])) ++j;
        // A name cut by the sector's end may go on in the next sector: not a root we can close.
        if (j == 512) return std::string();
        if (j > i + 1) return std::string(reinterpret_cast<const char*>(s + i + 1), j - i - 1);
    }
    return std::string();
}

class XMLFile : public RawFile {
public:
    explicit XMLFile(uint64_t maximumSize) : RawFile(maximumSize), start(0), open(false) {
        std::memset(area, 0, sizeof area);
    }

    void SetTypeLimit(uint8_t flags, uint64_t xmlLimit, uint64_t svgLimit) {
        if (flags & 1) Limit(KeyXml, xmlLimit);
        if (flags & 2) Limit(KeySvg, svgLimit);
    }

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "<?xml ", 6) == 0; }
    RawStartKeys StartKeys() const override { return {{0, '<'}}; }
    bool Idle() const override { return !open; }

    void OnSector(uint64_t sector, const uint8_t* data) override {
        if (limits.empty()) return;
        if (CheckSignature(data)) {
            Close();
            std::memcpy(area, data, 512);
            root = RootName(data);
            if (root.empty()) return;
            start = sector;
            closing = "</" + root + ">";
            open = true;
            return;
        }
        if (!open) return;
        std::memcpy(area + 512, data, 512);
        int32_t d = FindPattern(area, 1024, Closing(), ClosingLength());
        if (d != -1) {
            Add((sector - start - 1) * 512 + d + closing.size());
            Close();
            return;
        }
        std::memcpy(area, data, 512);
        if ((sector - start) * 512 > maximumSize) Close();
    }

    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        for (std::map<uint8_t, std::vector<RawFound> >::iterator it = found.begin(); it != found.end(); ++it)
            HandOutFound(volume, it->first == KeySvg ? RawSvg : RawXml, it->second, out);
        found.clear();
    }

private:
    void Limit(uint8_t key, uint64_t limit) {
        limits[key] = limit;
        if (limit > maximumSize) maximumSize = limit;
    }

    const uint8_t* Closing() const { return reinterpret_cast<const uint8_t*>(closing.data()); }
    int32_t ClosingLength() const { return static_cast<int32_t>(closing.size()); }

    void Add(uint64_t size) {
        uint8_t key = limits.count(KeySvg) && root == "svg" ? KeySvg : KeyXml;
        std::map<uint8_t, uint64_t>::const_iterator limit = limits.find(key);
        if (limit == limits.end() || size > limit->second) return;
        found[key].push_back({start * 512, size});
    }

    void Close() {
        open = false;
        start = 0;
        root.clear();
        closing.clear();
    }

    std::map<uint8_t, uint64_t> limits;
    std::map<uint8_t, std::vector<RawFound> > found;
    // The sector before and the sector now passing, one search area.
    uint8_t area[1024];
    uint64_t start;
    bool open;
    std::string root;
    std::string closing;
};

RawFile* NewXMLFile(const RawCreation& creation) {
    XMLFile* xml = new XMLFile(creation.maximumSize);
    xml->SetTypeLimit(creation.flags, creation.limits[0], creation.limits[1]);
    return xml;
}

}  // namespace

const RawRecogniserRow XMLFileRow = {"XMLFile", NewXMLFile, RawSizeZero,
                                     {{RawXml, 1, "xml", "xml Files"},
                                      {RawSvg, 2, "svg", "svg Files"}}};
