/*
 * Finds lost UFS volumes in two stages. ParseSector collects the sectors that carry superblock or
 * cylinder-group magics; BuildResult then pairs each superblock with a group header, works back to
 * the volume's first sector and lists a tree for each distinct volume. The header search is a
 * binary search, so sectors have to arrive in ascending order.
 */
#include "UFSDeepScan.h"

#include <algorithm>
#include <cstring>

#include "../FileSystems.h"
#include "ScanHelpers.h"
#include "UfsWalk.h"
#include "SectorReads.h"

void UFSDeepScan::ParseSector(uint64_t s, const uint8_t* d) {
    // The magic lies at byte 1372 of a superblock, which is byte 348 of its third sector (1372 -
    // 1024), so the superblock starts two sectors earlier.
    if (std::memcmp(d + 348, kUfs1Magic, 4) == 0) {
        if (s >= 2) ufs1Superblocks.push_back(s - 2);
    } else if (std::memcmp(d + 348, kUfs2Magic, 4) == 0) {
        if (s >= 2) ufs2Superblocks.push_back(s - 2);
    } else if (std::memcmp(d + 4, kUfsGroupMagic, 4) == 0) {
        groupHeaders.push_back(s);
    }
}

bool UFSDeepScan::BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) {
    for (int list = 0; list < 2; ++list) {
        const std::vector<uint64_t>& starts = list == 0 ? ufs1Superblocks : ufs2Superblocks;
        bool ufs2 = list == 1;
        for (uint64_t b : starts) {
            uint8_t buffer[2048];
            ReadOrZeroFill(volume, b, buffer, 2048);
            UfsSuperblockCopy copy;
            std::memcpy(copy.bytes, buffer, kUfsSuperblockCopyBytes);
            UfsGeometry g;
            ParseUfsSuperblock(copy, ufs2, &g);
            if (!g.Usable()) continue;
            // Distance in sectors from the group's start to its superblock: 8 fragments of 1024
            // bytes make 16 sectors.
            uint64_t back = static_cast<uint64_t>(g.superblockPosition) * g.fragmentSize / 512;
            if (back > b) continue;
            uint64_t q = b - back;
            // Takes the nearest header at or after the group's start; it counts only if it lies
            // exactly where the geometry puts it.
            auto c = std::lower_bound(groupHeaders.begin(), groupHeaders.end(), q);
            if (c == groupHeaders.end()) continue;
            uint8_t header[512];
            ReadOrZeroFill(volume, *c, header, 512);
            uint64_t group = ReadU32(header + 12, true);
            uint64_t t = g.staggerOffset ? (group & ~static_cast<uint64_t>(g.staggerMask)) * g.staggerOffset : 0;
            if (*c != q + (g.headerPosition + t) * g.fragmentSize / 512) continue;
            // Sectors taken by the groups before this one: group 3 with 1000 fragments of 1024
            // bytes per group lies 6000 sectors into the volume.
            uint64_t before = group * g.fragmentsPerGroup * g.fragmentSize / 512;
            if (before > q) continue;
            uint64_t v = q - before;
            bool known = false;
            // Copies of the superblock in several groups lead back to the same start, so only the
            // first is kept for each start and magic.
            for (UFSLostPartition* l : lostVolumes)
                known = known || (l->startSector == v && std::memcmp(l->superblock.bytes + 1372, copy.bytes + 1372, 4) == 0);
            if (known) continue;
            lostVolumes.push_back(new UFSLostPartition(volume, v, copy, ufs2 ? 13 : 12));
        }
    }
    size_t n = lostVolumes.size();
    for (size_t k = 0; k < n; ++k) {
        if (progress) progress(static_cast<double>(k * 100 / n), user);
        BuildLostTree(result, lostVolumes[k]);
    }
    return true;
}

void UFSDeepScan::BuildLostTree(CRecoverScanResult* result, UFSLostPartition* lost) {
    uint32_t type = lost->GetFileSystemType();
    UfsGeometry g;
    ParseUfsSuperblock(lost->superblock, type == FsUfs2, &g);
    std::vector<FileNode*> directories, files;
    UfsWalk(lost, lost, g).Run(&directories, &files);
    FileNode* root = BuildTree(directories, files, 2, nullptr, nullptr);
    PruneEmptyDirs(&root);
    // Pruning can remove the root too, and then the volume adds nothing to the result.
    if (!root) return;
    root->directory = 1;
    root->volume = lost;
    NameRoot(static_cast<int32_t>(type), &root->name, static_cast<int32_t>(result->roots.size()));
    result->roots.push_back(root);
}

DeepParseFileSystem* NewUFSDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink) {
    return new UFSDeepScan(volume, cancel, sink);
}
