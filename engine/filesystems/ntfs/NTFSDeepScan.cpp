#include "filesystems/FileSystems.h"

DeepParseFileSystem* NewNTFSDeepScan(Partition*, const char*, IRecoverSink*) { return nullptr; }
