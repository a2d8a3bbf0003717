#include "../FileSystems.h"

Partition* NewUnknowPartition(const PartProperty& property) { return new CommonPartition(property); }
