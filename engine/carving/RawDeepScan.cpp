#include "RawDeepScan.h"

#include <cstring>
#include <new>

#include "../core/FileNode.h"
#include "../core/ScanHelpers.h"
#include "../filesystems/FileSystems.h"
#include "RawFile.h"

namespace {

// Which maximum size a step's constructor receives.
enum RawSizeRule {
    SizeOfOwnId,    // a single-type step: that id's
    SizeOfFirstId,  // the first id of the list, whichever ids are enabled
    SizeZero,       // 0 (the group passes its limits through its setter)
    SizeLargest,    // the largest among the enabled ids
};

struct RawTypeFlag {
    int32_t id;
    uint8_t flag;
};

struct RawStep {
    const char* className;
    RawFileFactory factory;
    RawSizeRule rule;
    RawTypeFlag ids[7];
};

#define ONE(cls, factory, id) {cls, factory, SizeOfOwnId, {{id, 1}, {-1, 0}}}
#define END {-1, 0}

// The creation order is also the order in which every sector is handed on and
// in which the folders appear in the tree. A recogniser that is not built yet
// has no factory and is not run.
const RawStep steps[] = {
    {"CompoundFile", NewCompoundFile, SizeOfFirstId, {{RawDoc, 1}, {RawXls, 2}, {RawPpt, 4}, END}},
    {"ZIPFile", NewZIPFile, SizeOfFirstId, {{RawZip, 1}, {RawDocx, 2}, {RawXlsx, 4}, {RawPptx, 8}, END}},
    ONE("JPGFile", NewJPGFile, RawJpg),
    ONE("BMPFile", NewBMPFile, RawBmp),
    ONE("GifFile", NewGifFile, RawGif),
    ONE("PNGFile", NewPNGFile, RawPng),
    ONE("RARFile", NewRARFile, RawRar),
    ONE("Zip7File", NewZip7File, Raw7z),
    ONE("PSTFile", NewPSTFile, RawPst),
    ONE("MP3File", NewMP3File, RawMp3),
    ONE("AVIFile", NewAVIFile, RawAvi),
    ONE("PDFFile", NewPDFFile, RawPdf),
    ONE("WAVFile", NewWAVFile, RawWav),
    ONE("EMFFile", NewEMFFile, RawEmf),
    ONE("CHMFile", NewCHMFile, RawChm),
    {"XMLFile", NewXMLFile, SizeZero, {{RawXml, 1}, {RawSvg, 2}, END}},
    {"TIFFFile", NewTIFFFile, SizeLargest,
     {{RawTif, 1}, {RawNef, 2}, {RawPef, 4}, {RawDcr, 8}, {RawSr2, 0x10}, {RawDng, 0x20}, {RawCr2, 0x40}}},
    ONE("CRWFile", NewCRWFile, RawCrw),
    ONE("ORFFile", NewORFFile, RawOrf),
    ONE("RAFFile", NewRAFFile, RawRaf),
    ONE("MRWFile", NewMRWFile, RawMrw),
    ONE("WMFFile", NewWMFFile, RawWmf),
    ONE("EXRAFFile", NewEXRAFFile, RawExraf),
    ONE("SWFFile", NewSWFFile, RawSwf),
    ONE("SWCFile", NewSWCFile, RawSwc),
    ONE("PSDFile", NewPSDFile, RawPsd),
    {"MOVFile", NewMOVFile, SizeLargest,
     {{RawMov, 1}, {RawMp4, 2}, {RawAcc, 4}, {Raw3gp, 8}, {Raw3g2, 0x10}, {RawJp2, 0x20}, END}},
    ONE("MKVFile", NewMKVFile, RawMkv),
    {"ASFFile", NewASFFile, SizeLargest, {{RawAsf, 1}, {RawWma, 2}, {RawWmv, 4}, END}},
    ONE("FLVFile", NewFLVFile, RawFlv),
    ONE("MPGFile", NewMPGFile, RawMpg),
    ONE("RMFile", NewRMFile, RawRm),
    ONE("AIFFile", NewAIFFile, RawAif),
    ONE("MIDFile", NewMIDFile, RawMid),
    ONE("OGGFile", NewOGGFile, RawOgg),
    ONE("APEFile", NewAPEFile, RawApe),
    ONE("SQLFile", NewSQLFile, RawSql),
    ONE("MDFFile", NewMDFFile, RawMdf),
    ONE("MDBFile", NewMDBFile, RawMdb),
    ONE("ISOFile", NewISOFile, RawIso),
    ONE("AFile", NewAFile, RawA),
    ONE("TARFile", NewTARFile, RawTar),
    ONE("ICONFile", NewICONFile, RawIco),
};

#undef ONE
#undef END

const RawTypeSetting* Enabled(const RawTypeSettings& settings, int32_t id) {
    auto it = settings.find(id);
    return it != settings.end() && it->second.enabled ? &it->second : nullptr;
}

uint64_t MaximumOf(const RawTypeSettings& settings, int32_t id) {
    auto it = settings.find(id);
    return it != settings.end() ? it->second.maxSize : 0;
}

}  // namespace

std::vector<RawPlannedStep> PlanRawFiles(const RawTypeSettings& settings) {
    std::vector<RawPlannedStep> plan;
    if (settings.empty()) return plan;
    for (size_t s = 0; s < sizeof steps / sizeof steps[0]; ++s) {
        const RawStep& step = steps[s];
        RawPlannedStep planned;
        planned.step = static_cast<int32_t>(s + 1);
        planned.className = step.className;
        planned.factory = step.factory;
        bool any = false;
        uint64_t largest = 0;
        for (int k = 0; k < 7 && step.ids[k].id >= 0; ++k) {
            const RawTypeSetting* setting = Enabled(settings, step.ids[k].id);
            if (!setting) continue;
            any = true;
            planned.creation.flags |= step.ids[k].flag;
            planned.creation.limits[k] = setting->maxSize;
            planned.creation.subtypes[step.ids[k].id] = *setting;
            if (setting->maxSize > largest) largest = setting->maxSize;
        }
        if (!any) continue;
        switch (step.rule) {
            case SizeOfOwnId: planned.creation.maximumSize = largest; break;
            case SizeOfFirstId: planned.creation.maximumSize = MaximumOf(settings, step.ids[0].id); break;
            case SizeZero: planned.creation.maximumSize = 0; break;
            case SizeLargest: planned.creation.maximumSize = largest; break;
        }
        plan.push_back(planned);
    }
    return plan;
}

RawDeepScan::RawDeepScan(const RawTypeSettings* settings, Partition* volume, const char* cancel,
                         IRecoverSink* sink)
    : DeepParseFileSystem(volume, cancel, sink), everySector(0), following(0) {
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
        bool usable = !keys.empty();
        for (const RawStartKey& key : keys) usable = usable && key.offset < 512;
        if (!usable) {
            everySector |= bit;
            continue;
        }
        for (const RawStartKey& key : keys) {
            std::vector<KeyTable>::iterator table = keyTables.begin();
            while (table != keyTables.end() && table->offset != key.offset) ++table;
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
    if (recognisers.size() > 64) {
        for (RawFile* r : recognisers) r->OnSector(sector, data);
        return;
    }
    uint64_t due = everySector | following;
    for (const KeyTable& table : keyTables) due |= table.holders[data[table.offset]];
    while (due) {
        uint32_t k = static_cast<uint32_t>(__builtin_ctzll(due));
        due &= due - 1;
        RawFile* r = recognisers[k];
        r->OnSector(sector, data);
        uint64_t bit = uint64_t(1) << k;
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
    if (!root) return false;
    NameRoot(FsUnknown, &root->name, static_cast<int32_t>(result->roots.size()));
    result->roots.push_back(root);
    return true;
}

DeepParseFileSystem* NewRawDeepScan(const RawTypeSettings* settings, Partition* volume, const char* cancel,
                                    IRecoverSink* sink) {
    return new (std::nothrow) RawDeepScan(settings, volume, cancel, sink);
}
