#include "../FileSystems.h"

Partition* NewUDFPartition(const PartProperty& property) { return new CommonPartition(property); }

void RunUDFParser(Partition*, const char*, IRecoverSink*, CRecoverScanResult*) {}
