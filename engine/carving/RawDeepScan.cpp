/*
 * Turns the enabled raw types into a set of recognisers and feeds them the sectors of a deep scan.
 * PlanRawFiles picks the rows and their limits, CreateRawFiles builds the objects, and
 * BuildDispatch sorts them by start byte so that ParseSector calls just those a sector can
 * concern. Bit k of a mask stands for recognisers[k], so the array must keep its order once the
 * masks are built. After the last sector, BuildResult collects the recognisers' folders under one
 * root.
 */
#include "RawDeepScan.h"

#include <cstring>
#include <new>

#include "FileNode.h"
#include "../core/ScanHelpers.h"
#include "../filesystems/FileSystems.h"
#include "RawFile.h"

namespace {

// The creation order is also the order in which every sector is handed on and
// in which the folders appear in the tree. A recogniser that is not built yet
// has no factory and is not run.
const RawRecogniserRow* const creationOrder[] = {
    &CompoundFileRow, &ZIPFileRow, &JPGFileRow, &BMPFileRow, &GifFileRow, &PNGFileRow, &RARFileRow, &Zip7FileRow,
    &PSTFileRow, &MP3FileRow, &AVIFileRow, &PDFFileRow, &WAVFileRow, &EMFFileRow, &CHMFileRow, &XMLFileRow,
    &TIFFFileRow, &CRWFileRow, &ORFFileRow, &RAFFileRow, &MRWFileRow, &WMFFileRow, &EXRAFFileRow, &SWFFileRow,
    &SWCFileRow, &PSDFileRow, &MOVFileRow, &MKVFileRow, &ASFFileRow, &FLVFileRow, &MPGFileRow, &RMFileRow,
    &AIFFileRow, &MIDFileRow, &OGGFileRow, &APEFileRow, &SQLFileRow, &MDFFileRow, &MDBFileRow, &ISOFileRow,
    &AFileRow, &TARFileRow, &ICONFileRow,
};

// Every raw type by its id, gathered from the rows once.
struct RawTypeIndex {
    // The slots are cleared first because an id that no row claims must come out as null.
    RawTypeIndex() {
        for (const RawTypeInfo*& info : byId) info = nullptr;
        for (const RawRecogniserRow* row : creationOrder)
            for (const RawTypeInfo& type : row->types)
                if (type.extension && type.id >= 0 && type.id < RawTypeCount) byId[type.id] = &type;
    }
    const RawTypeInfo* byId[RawTypeCount];
};

// Null stands both for an id missing from the settings and for one that is switched off.
const RawTypeSetting* Enabled(const RawTypeSettings& settings, int32_t id) {
    auto it = settings.find(id);
    return it != settings.end() && it->second.enabled ? &it->second : nullptr;
}

// Unlike Enabled, this also gives the size of a type that is switched off; an id without a setting
// gives 0.
uint64_t MaximumOf(const RawTypeSettings& settings, int32_t id) {
    auto it = settings.find(id);
    return it != settings.end() ? it->second.maxSize : 0;
}

}  // namespace

const RawTypeInfo* FindRawType(int32_t id) {
    static const RawTypeIndex index;
    if (id < 0 || id >= RawTypeCount) return nullptr;
    return index.byId[id];
}

std::vector<RawPlannedStep> PlanRawFiles(const RawTypeSettings& settings) {
    std::vector<RawPlannedStep> plan;
    if (settings.empty()) return plan;
    for (size_t s = 0; s < sizeof creationOrder / sizeof creationOrder[0]; ++s) {
        const RawRecogniserRow& row = *creationOrder[s];
        RawPlannedStep planned;
        // Counted over the whole creation order, so skipped rows leave gaps: with PNGFileRow alone
        // enabled, the plan holds one step, numbered 6.
        planned.step = static_cast<int32_t>(s + 1);
        planned.className = row.className;
        planned.factory = row.factory;
        bool any = false;
        uint64_t largest = 0;
        for (int k = 0; k < 7 && row.types[k].extension; ++k) {
            const RawTypeSetting* setting = Enabled(settings, row.types[k].id);
            if (!setting) continue;
            any = true;
            planned.creation.flags |= row.types[k].flag;
            // Limits go by the type's place in the row, subtypes by its id, so a type that is off
            // does not shift the limits after it.
            planned.creation.limits[k] = setting->maxSize;
            planned.creation.subtypes[row.types[k].id] = *setting;
            if (setting->maxSize > largest) largest = setting->maxSize;
        }
        if (!any) continue;
        // Say a row's first type is off with a maximum of 10 and its second is on with 30:
        // RawSizeOfFirstId gives 10, as MaximumOf ignores the switch, while RawSizeOfOwnId and
        // RawSizeLargest give 30.
        switch (row.sizeRule) {
            case RawSizeOfOwnId: planned.creation.maximumSize = largest; break;
            case RawSizeOfFirstId: planned.creation.maximumSize = MaximumOf(settings, row.types[0].id); break;
            case RawSizeZero: planned.creation.maximumSize = 0; break;
            case RawSizeLargest: planned.creation.maximumSize = largest; break;
        }
        plan.push_back(planned);
    }
    return plan;
}

RawDeepScan::RawDeepScan(const RawTypeSettings* settings, Partition* volume, const char* cancel,
                         IRecoverSink* sink)
    : DeepParseFileSystem(volume, cancel, sink), everySector(0), following(0) {
    // Null settings leave the map empty, which plans no steps. The recognisers must exist before
    // BuildDispatch, which asks them for their keys.
    if (settings) this->settings = *settings;
    CreateRawFiles();
    BuildDispatch();
}

RawDeepScan::~RawDeepScan() {
    for (RawFile* r : recognisers) delete r;
}

void RawDeepScan::CreateRawFiles() {
    for (const RawPlannedStep& planned : PlanRawFiles(settings)) {
        if (!planned.factory) continue;
        RawFile* recogniser = planned.factory(planned.creation);
        // Skipped steps leave no hole here, so a recogniser's index, and with it its dispatch bit,
        // is not its step number.
        if (recogniser) recognisers.push_back(recogniser);
    }
}

void RawDeepScan::BuildDispatch() {
    keyTables.clear();
    everySector = 0;
    following = 0;
    // A mask holds 64 recognisers; beyond that every one sees every sector.
    if (recognisers.size() > 64) return;
    for (size_t k = 0; k < recognisers.size(); ++k) {
        uint64_t bit = uint64_t(1) << k;
        RawStartKeys keys = recognisers[k]->StartKeys();
        // Without keys, or with one beyond the 512 bytes of a sector, the tables cannot tell when
        // the recogniser is wanted, so it gets every sector.
        bool usable = !keys.empty();
        for (const RawStartKey& key : keys) usable = usable && key.offset < 512;
        if (!usable) {
            everySector |= bit;
            continue;
        }
        for (const RawStartKey& key : keys) {
            std::vector<KeyTable>::iterator table = keyTables.begin();
            while (table != keyTables.end() && table->offset != key.offset) ++table;
            // Recognisers with keys at the same offset share one table: PNGFile sets its bit in
            // holders[0x89] of the table for offset 0, PDFFile in holders['%'] of the same one.
            if (table == keyTables.end()) {
                KeyTable added;
                added.offset = key.offset;
                std::memset(added.holders, 0, sizeof added.holders);
                table = keyTables.insert(keyTables.end(), added);
            }
            table->holders[key.value] |= bit;
        }
        if (!recognisers[k]->Idle()) following |= bit;
    }
}

void RawDeepScan::ParseSector(uint64_t sector, const uint8_t* data) {
    // This test must match the one in BuildDispatch, which leaves the masks and tables empty in
    // this case.
    if (recognisers.size() > 64) {
        for (RawFile* r : recognisers) r->OnSector(sector, data);
        return;
    }
    uint64_t due = everySector | following;
    for (const KeyTable& table : keyTables) due |= table.holders[data[table.offset]];
    while (due) {
        uint32_t k = static_cast<uint32_t>(__builtin_ctzll(due));
        // Clears the lowest set bit, so the recognisers run in array order: a mask of binary 1010
        // calls number 1, then number 3.
        due &= due - 1;
        RawFile* r = recognisers[k];
        r->OnSector(sector, data);
        uint64_t bit = uint64_t(1) << k;
        // Asked again after each call, since OnSector may open or end a file. A PDFFile with an
        // open document is not idle and so also gets sectors that do not start with '%'.
        if (r->Idle()) following &= ~bit;
        else following |= bit;
    }
}

bool RawDeepScan::BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) {
    if (!result) return false;
    FileNode* root = new FileNode();
    root->directory = 1;
    static const char rootName[] = "Raw Files";
    root->name.Append(rootName, sizeof rootName - 1);
    uint32_t n = static_cast<uint32_t>(recognisers.size());
    for (uint32_t i = 0; i < n; ++i) {
        if (progress) progress(static_cast<double>(i * 100 / n), user);
        std::vector<FileNode*> folders;
        recognisers[i]->BuildResult(volume, cancel, &folders);
        for (FileNode* folder : folders) root->AddChild(folder);
    }
    root->volume = volume;
    PruneEmptyDirs(&root);
    // Pruning works on the pointer itself, so the root may be gone and must be tested before it is
    // used.
    if (!root) return false;
    NameRoot(FsUnknown, &root->name, static_cast<int32_t>(result->roots.size()));
    result->roots.push_back(root);
    return true;
}

DeepParseFileSystem* NewRawDeepScan(const RawTypeSettings* settings, Partition* volume, const char* cancel,
                                    IRecoverSink* sink) {
    return new (std::nothrow) RawDeepScan(settings, volume, cancel, sink);
}
