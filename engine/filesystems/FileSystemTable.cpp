// Every file system the engine reads, one row each (the row lives in the file
// system's own folder). The order is the probes' order: the first row whose
// probe claims a volume names it. It is also the order the deep scanners see
// each sector and add their roots to a result.

#include "FileSystemDescriptor.h"

extern const FileSystemDescriptor NtfsFileSystem, FatFileSystem, ExFatFileSystem, HFSPlusFileSystem, ExtFileSystem,
    ISO9660FileSystem, UDFFileSystem, UFSFileSystem, UnknownFileSystem;

const FileSystemDescriptor* const FileSystemRows[] = {
    &NtfsFileSystem,
    &FatFileSystem,
    &ExFatFileSystem,
    &HFSPlusFileSystem,
    &ExtFileSystem,
    &ISO9660FileSystem,
    &UDFFileSystem,
    &UFSFileSystem,
    &UnknownFileSystem,
};

const size_t FileSystemRowCount = sizeof FileSystemRows / sizeof FileSystemRows[0];
