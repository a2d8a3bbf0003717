// Names outside ASCII and long names as the file systems' own tools store
// them (mke2fs -d, makefs, xorriso -hfsplus): listed with the names and bytes
// The Sleuth Kit reads from the same images, handed out as UTF-16 where they
// are UTF-8 (names that are no UTF-8 stay as stored), and kept by a scan file.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "NodeSupport.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "TestSupport.h"

namespace {

using testsupport::NodeName;

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Path (hex of its UTF-8 bytes) -> content (hex), as the fixture lists it.
std::map<std::string, std::string> ReadListing(const std::string& image) {
    std::vector<uint8_t> text = testsupport::ReadWholeFile(testsupport::FixturePath("names/" + image + ".files"));
    std::map<std::string, std::string> out;
    std::string all(text.begin(), text.end());
    for (size_t from = 0, end; (end = all.find('\n', from)) != std::string::npos; from = end + 1) {
        std::string line = all.substr(from, end - from);
        size_t tab = line.find('\t');
        if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return out;
}

void Walk(IRecover* engine, FileNode* dir, const std::string& prefix, std::map<std::string, std::string>* files,
          std::vector<FileNode*>* order) {
    for (FileNode* c = dir->firstChild; c; c = c->nextSibling) {
        std::string path = prefix + NodeName(c);
        order->push_back(c);
        if (c->directory) {
            Walk(engine, c, path + "/", files, order);
            continue;
        }
        std::string data(static_cast<size_t>(c->size), '\0');
        if (!data.empty()) {
            EXPECT_TRUE(engine->ReadFileData(c, 0, &data[0], static_cast<uint32_t>(data.size())));
        }
        (*files)[Hex(path)] = Hex(data);
    }
}

std::u16string Wide(const FileNode* node) {
    std::u16string out;
    for (uint32_t i = 0; i + 1 < node->name.length; i += 2)
        out += static_cast<char16_t>(node->name.bytes[i] | (node->name.bytes[i + 1] << 8));
    return out;
}

const FileNode* Find(const std::vector<FileNode*>& nodes, const std::string& name) {
    for (const FileNode* n : nodes)
        if (NodeName(n) == name) return n;
    return nullptr;
}

TEST(FoundNames, ToolMadeNamesMatchTheReferenceAndSurviveAScanFile) {
    struct Case {
        const char* image;
        uint32_t type;
    } cases[] = {{"ext4.img", 8}, {"ufs1.img", 12}, {"ufs2.img", 13}, {"hfs.img", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        ASSERT_TRUE(testsupport::FixtureExists(std::string("names/") + c.image + ".files"));
        std::string path = testsupport::FixturePath(std::string("names/") + c.image);
        uint64_t length = testsupport::ReadWholeFile(path).size();
        Partition* volume = nullptr;
        ASSERT_TRUE(PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, length, c.type, 0),
                                                                  &volume));
        RecoverImp engine;
        CRecoverScanResult* result = nullptr;
        ASSERT_TRUE(engine.Scan(volume, &result, nullptr, nullptr));
        ASSERT_TRUE(result && result->roots.size() == 1u);
        std::map<std::string, std::string> files;
        std::vector<FileNode*> nodes;
        Walk(&engine, result->roots[0], "", &files, &nodes);
        EXPECT_EQ(files, ReadListing(c.image));

        if (c.type == 6) {
            // A name of 255 UTF-16 units, and one of 140 whose folder keeps its file.
            const FileNode* longest = Find(nodes, std::string(251, 'm') + ".txt");
            ASSERT_NE(longest, nullptr);
            EXPECT_EQ(longest->name.length, 2 * 255);
        } else {
            const FileNode* wide = Find(nodes, u8"Ünï-файл.txt");
            ASSERT_NE(wide, nullptr);
            EXPECT_EQ(wide->name.narrow, 0);
            EXPECT_EQ(Wide(wide), u"Ünï-файл.txt");
            const FileNode* emoji = Find(nodes, u8"emoji-😀.txt");
            ASSERT_NE(emoji, nullptr);
            EXPECT_EQ(Wide(emoji), u"emoji-😀.txt");
            const FileNode* plain = Find(nodes, "plain.txt");
            ASSERT_NE(plain, nullptr);
            EXPECT_EQ(plain->name.narrow, 1);
            for (const char* stored : {"bad-\xff\xfe.bin", "latin1-caf\xe9.txt"}) {
                const FileNode* kept = Find(nodes, stored);
                ASSERT_NE(kept, nullptr) << stored;
                EXPECT_EQ(kept->name.narrow, 1);
            }
        }

        // Saved and loaded: every name with its form, and the same bytes behind it.
        std::string scanFile = testsupport::ScratchPath("names.scn");
        engine.SaveScanResult(result, &scanFile, nullptr, nullptr);
        CRecoverScanResult* loaded = nullptr;
        ASSERT_TRUE(engine.LoadScanResult(&scanFile, &loaded, nullptr, nullptr));
        ASSERT_TRUE(loaded && loaded->roots.size() == 1u);
        std::map<std::string, std::string> loadedFiles;
        std::vector<FileNode*> loadedNodes;
        Walk(&engine, loaded->roots[0], "", &loadedFiles, &loadedNodes);
        EXPECT_EQ(loadedFiles, files);
        ASSERT_EQ(loadedNodes.size(), nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(loadedNodes[i]->name.narrow, nodes[i]->name.narrow) << NodeName(nodes[i]);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(loadedNodes[i]->name.bytes), loadedNodes[i]->name.length),
                      std::string(reinterpret_cast<char*>(nodes[i]->name.bytes), nodes[i]->name.length));
        }
        // A loaded file's volume lives on by design (nodes point at it); the test frees it.
        Partition* loadedVolume = loaded->roots[0]->volume;
        loaded->Release();
        if (loadedVolume) loadedVolume->Release();
        result->Release();
        std::remove(scanFile.c_str());
    }
}

}  // namespace
