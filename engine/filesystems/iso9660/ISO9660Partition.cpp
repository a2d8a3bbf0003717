#include "../FileSystems.h"

Partition* NewISO9660Partition(const PartProperty& property) { return new CommonPartition(property); }

void RunISO9660Parser(Partition*, const char*, IRecoverSink*, CRecoverScanResult*) {}
