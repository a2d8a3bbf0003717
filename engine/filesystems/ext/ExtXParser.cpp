/*
 * Builds the file tree of a volume from its primary superblock and adds it to the scan result.
 * Build fills the superblock and group table first, because WalkInode and MakeNode hand both to a
 * short-lived ExtTreeReader. A failure at any step leaves the result's roots as they were.
 */
#include "ExtXParser.h"

#include <cstring>

#include "ExtTreeReader.h"
#include "ScanHelpers.h"
#include "SectorReads.h"

ExtXParser::ExtXParser(Partition* volume, const char* cancel, IRecoverSink* sink)
    : sink(sink), volume(volume), cancel(cancel) {
    std::memset(&superblock, 0, sizeof superblock);
}

ExtXParser::~ExtXParser() {}

void ExtXParser::WalkInode(std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    // The reader keeps a reference to groups, so the table must not change during the walk.
    ExtTreeReader(volume, volume, superblock, groups).Walk(directories, files);
}

FileNode* ExtXParser::MakeNode(uint64_t parent, uint64_t number, const ExtInode& inode, const std::string& name,
                               uint64_t inodePosition) {
    return ExtTreeReader(volume, volume, superblock, groups).MakeNode(parent, number, inode, name, inodePosition);
}

bool ExtXParser::Build(CRecoverScanResult* result) {
    if (!volume || !result) return false;
    uint8_t bytes[1024];
    ReadOrZeroFill(volume, kExtSuperblockOffset / 512, bytes, sizeof bytes);
    ParseExtSuperblock(bytes, sizeof bytes, &superblock);
    if (!ExtSuperblockUsable(superblock)) return false;
    // The table of the first backup stands in for a damaged primary one.
    ReadBestExtGroupTable(volume, superblock, std::vector<uint64_t>(1, 1), &groups);
    if (groups.empty()) return false;

    std::vector<FileNode*> directories;
    std::vector<FileNode*> files;
    WalkInode(&directories, &files);
    FileNode* root = BuildTree(directories, files, kExtRootInode, nullptr, nullptr);
    PruneEmptyDirs(&root);
    // Pruning can clear the root pointer; a tree with nothing left adds no root.
    if (!root) return false;
    root->directory = 1;
    root->volume = volume;
    // Numbered before the push, so the first root gets 0.
    NameRoot(FsExt, &root->name, static_cast<int32_t>(result->roots.size()));
    result->roots.push_back(root);
    return true;
}
