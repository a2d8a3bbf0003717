/*
 * Lists an intact UFS volume by reading its superblock, parsing the geometry, walking the inodes
 * from the root and joining the found nodes into one tree. The tree is appended to the result only
 * if something is left after pruning. RunUFSParser ignores Build's return value, so an empty
 * volume shows only as a missing root.
 */
#include "../FileSystems.h"
#include "ScanHelpers.h"
#include "UFSPartition.h"
#include "UfsWalk.h"

// Lists the directory tree of an intact UFS1 or UFS2 volume.
class UFSParser {
public:
    UFSParser(Partition* volume, const char* cancel, IRecoverSink* sink) : sink(sink), volume(volume), cancel(cancel) {}

    bool Build(CRecoverScanResult* result) {
        uint32_t type = volume->GetFileSystemType();
        ReadUfsSuperblock(volume, type != FsUfs1, &superblock);
        UfsGeometry geometry;
        ParseUfsSuperblock(superblock, type != FsUfs1, &geometry);
        std::vector<FileNode*> directories, files;
        // The first argument is read from, the second is stored in the nodes as their volume; here
        // both are the same.
        UfsWalk(volume, volume, geometry).Run(&directories, &files);
        FileNode* root = BuildTree(directories, files, 2, nullptr, nullptr);
        PruneEmptyDirs(&root);
        if (!root) return false;
        root->directory = 1;
        root->volume = volume;
        NameRoot(static_cast<int32_t>(type), &root->name, static_cast<int32_t>(result->roots.size()));
        result->roots.push_back(root);
        return true;
    }

private:
    IRecoverSink* sink;
    Partition* volume;
    const char* cancel;
    UfsSuperblockCopy superblock;
};

void RunUFSParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result) {
    UFSParser parser(volume, cancel, sink);
    parser.Build(result);
}
