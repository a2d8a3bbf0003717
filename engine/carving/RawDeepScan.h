#pragma once
// The signature scanner: runs the recognisers of the enabled raw types over
// every sector of a deep scan and gathers their folders under one "raw%d" root.

#include <cstdint>
#include <vector>

#include "../core/DeepParseFileSystem.h"
#include "IRecover.h"
#include "RawRecognisers.h"

class RawFile;

// One step of the creation order that applies to the settings: its place in the
// order (1 to 43), the recogniser class and what it receives. Steps whose
// recogniser is not built yet are planned too (factory null) and create nothing.
struct RawPlannedStep {
    int32_t step;
    const char* className;
    RawFileFactory factory;
    RawCreation creation;
};

std::vector<RawPlannedStep> PlanRawFiles(const RawTypeSettings& settings);

class RawDeepScan : public DeepParseFileSystem {
public:
    RawDeepScan(const RawTypeSettings* settings, Partition* volume, const char* cancel, IRecoverSink* sink);
    ~RawDeepScan() override;
    void ParseSector(uint64_t sector, const uint8_t* data) override;
    // False when no folder kept a carved file: nothing was added.
    bool BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) override;
    int32_t GetKind() override { return 1; }

    const std::vector<RawFile*>& Recognisers() const { return recognisers; }

private:
    RawDeepScan(const RawDeepScan&);
    RawDeepScan& operator=(const RawDeepScan&);
    void CreateRawFiles();
    void BuildDispatch();

    // The recognisers whose start keys a sector byte at the offset holds, one bit each.
    struct KeyTable {
        uint32_t offset;
        uint64_t holders[256];
    };

    RawTypeSettings settings;
    std::vector<RawFile*> recognisers;
    // Each sector goes to the recognisers whose keys it holds, those that follow
    // a file across sectors and those that have no keys, in array order.
    std::vector<KeyTable> keyTables;
    uint64_t everySector;
    uint64_t following;
};
