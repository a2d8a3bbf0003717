#pragma once
// What both deep-scan drivers share: the choice of scanners from the scan
// mode, the file-system types and the raw settings; the building stage of one
// scanner; and the read of one block that may run past the volume's end.

#include <cstdint>
#include <vector>

#include "DeepParseFileSystem.h"
#include "IRecover.h"

enum DeepScannerKind {
    DeepScannerNtfs,
    DeepScannerFat,
    DeepScannerExFat,
    DeepScannerHfsPlus,
    DeepScannerExt,
    DeepScannerUfs,
    DeepScannerRaw,
    DeepScannerNone,  // a file system without a deep scanner
};

// The signature scanner (engine/carving).
DeepParseFileSystem* NewRawDeepScan(const RawTypeSettings* settings, Partition* volume, const char* cancel,
                                    IRecoverSink* sink);

// The scanners a deep scan runs, in the order they see each sector and build.
std::vector<DeepScannerKind> ChooseDeepScanners(int32_t mode, const FileSystemTypeSet& types,
                                                const RawTypeSettings& raw);

// Creates the chosen scanners; a file system without a deep scanner is left out.
void CreateDeepScanners(Partition* volume, const char* cancel, IRecoverSink* sink, int32_t mode,
                        const FileSystemTypeSet& types, const RawTypeSettings& raw,
                        std::vector<DeepParseFileSystem*>* scanners);

// Lets scanner index of count build its trees, its progress mapped into its
// share of [base, base + width).
void BuildScannerResult(DeepParseFileSystem* scanner, size_t index, size_t count, int base, int width,
                        CRecoverScanResult* result, IRecoverSink* sink);

// Fills wanted bytes of buffer from byte offset of the volume, never reading
// past its length: the bytes past the end are zero, so a last partial sector
// is handed on whole; sectors that cannot be read are zero and counted
// (ReadOrZeroFill).
void ReadVolumeBytes(Partition* volume, uint64_t offset, uint64_t length, uint8_t* buffer, uint32_t wanted);

// The volume's byte length, 0 without a descriptor.
uint64_t VolumeLength(Partition* volume);
