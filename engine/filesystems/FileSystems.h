#pragma once
// Entry points of the file-system readers: the volume class for a descriptor,
// the quick-scan tree reader (appends at most one root to the result) and the
// deep scanner, one set per file system, named by the file system's row
// (FileSystemDescriptor.h).

#include "../core/DeepParseFileSystem.h"
#include "../core/DeepScanners.h"
#include "IRecover.h"

Partition* NewNtfsPartition(const PartProperty& property);
Partition* NewFatPartition(const PartProperty& property);
Partition* NewExFatPartition(const PartProperty& property);
Partition* NewHFSPlusPartition(const PartProperty& property);
Partition* NewExtXPartition(const PartProperty& property);
Partition* NewISO9660Partition(const PartProperty& property);
Partition* NewUDFPartition(const PartProperty& property);
Partition* NewUFSPartition(const PartProperty& property);
Partition* NewUnknowPartition(const PartProperty& property);

void RunNtfsParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result);
void RunFatParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result);
void RunExFatParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result);
void RunHFSPlusParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result);
void RunExtXParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result);
void RunISO9660Parser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result);
void RunUDFParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result);
void RunUFSParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result);

// Null where a file system has no deep scanner yet.
DeepParseFileSystem* NewNTFSDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink);
DeepParseFileSystem* NewFatDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink);
DeepParseFileSystem* NewExFatDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink);
DeepParseFileSystem* NewHFSPlusDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink);
DeepParseFileSystem* NewExtXDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink);
DeepParseFileSystem* NewUFSDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink);
