#include "ExtXDeepScan.h"

#include "ExtTreeReader.h"
#include "ExtXLostPartition.h"
#include "IRecover.h"
#include "ScanHelpers.h"

namespace {

// A disk holds few ext volumes; a stream of distinct forged superblocks must
// not grow the list without end.
const size_t kMaxSightings = 4096;

// Where the volume of a superblock copy starts, in sectors of the scanned
// volume; false when the copy cannot be where it claims to be.
bool VolumeStart(uint64_t sector, const ExtSuperblock& sb, uint64_t* start) {
    if (sb.blockGroupNumber == 0) {
        if (sector < kExtSuperblockOffset / 512) return false;
        *start = sector - kExtSuperblockOffset / 512;
        return true;
    }
    // A backup copy fills the first block of its group.
    uint64_t block = static_cast<uint64_t>(sb.blockGroupNumber) * sb.blocksPerGroup + sb.firstDataBlock;
    uint64_t before = block * (sb.blockSize / 512);
    if (sb.blockSize < 512 || before > sector) return false;
    *start = sector - before;
    return true;
}

}  // namespace

ExtXDeepScan::ExtXDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink)
    : DeepParseFileSystem(volume, cancel, sink) {}

bool ExtXDeepScan::IsSuperblock(const uint8_t* sector) {
    if (ReadU16(sector + 56, true) != kExtMagic) return false;
    ExtSuperblock sb;
    ParseExtSuperblock(sector, 512, &sb);
    if (!sb.blocksCount || !sb.blockSize || !sb.fragmentSize || !sb.blocksPerGroup || !sb.fragmentsPerGroup ||
        !sb.inodesPerGroup || !sb.inodeSize)
        return false;
    if (sb.firstDataBlock >= sb.blocksCount) return false;
    if (sb.blockSize != sb.fragmentSize || sb.blocksPerGroup != sb.fragmentsPerGroup) return false;
    return sb.inodeSize < sb.blockSize;
}

void ExtXDeepScan::ParseSector(uint64_t sector, const uint8_t* data) {
    if (ReadU16(data + 56, true) != kExtMagic || !IsSuperblock(data)) return;
    Sighting seen;
    seen.sector = sector;
    ParseExtSuperblock(data, 512, &seen.superblock);
    if (!VolumeStart(sector, seen.superblock, &seen.volumeStart)) return;
    // The primary and its backups, found in any order, name one volume; a
    // volume of the same geometry elsewhere, or with another identifier, is another.
    for (const Sighting& s : sightings)
        if (s.volumeStart == seen.volumeStart && SameExtVolume(s.superblock, seen.superblock)) return;
    if (sightings.size() < kMaxSightings) sightings.push_back(seen);
}

void ExtXDeepScan::FindLostVolumes() {
    for (const Sighting& s : sightings) {
        if (!ExtSuperblockUsable(s.superblock)) continue;
        lostVolumes.push_back(new ExtXLostPartition(volume, s.volumeStart, s.superblock, s.superblock.blockGroupNumber));
    }
}

void ExtXDeepScan::WalkInode(ExtXLostPartition* lost, const std::vector<ExtGroupDescriptor>& groups,
                             std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    ExtTreeReader(lost, lost, lost->superblock, groups).Walk(directories, files);
}

void ExtXDeepScan::BuildLostTree(CRecoverScanResult* result, ExtXLostPartition* lost) {
    std::vector<uint64_t> copies;
    if (lost->foundGroup) copies.push_back(lost->foundGroup);
    copies.push_back(1);
    std::vector<ExtGroupDescriptor> groups;
    ReadBestExtGroupTable(lost, lost->superblock, copies, &groups);
    if (groups.empty()) return;
    std::vector<FileNode*> directories;
    std::vector<FileNode*> files;
    WalkInode(lost, groups, &directories, &files);
    FileNode* root = BuildTree(directories, files, kExtRootInode, nullptr, nullptr);
    PruneEmptyDirs(&root);
    if (!root) return;
    root->directory = 1;
    root->volume = lost;
    NameRoot(FsExt, &root->name, static_cast<int32_t>(result->roots.size()));
    result->roots.push_back(root);
}

bool ExtXDeepScan::BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) {
    FindLostVolumes();
    size_t n = lostVolumes.size();
    for (size_t k = 0; k < n; ++k) {
        if (progress) progress(static_cast<double>(k * 100 / n), user);
        if (result) BuildLostTree(result, lostVolumes[k]);
    }
    return true;
}
