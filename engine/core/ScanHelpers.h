#pragma once
// Helpers shared by every reader and recogniser: the found-file filter, tree
// assembly by parent id, root naming, byte-order readers, time conversions and
// a byte search.

#include <cstdint>
#include <vector>

#include "FileNode.h"

class IRecoverSink;

// The sink of the current quick or deep scan; only AcceptFoundFile reads it.
extern IRecoverSink* CurrentSink;

bool AcceptFoundFile(FileNode** node);

typedef void (*TreeProgressCallback)(double percent, void* user);

FileNode* BuildTree(const std::vector<FileNode*>& directories, const std::vector<FileNode*>& files, uint64_t rootId,
                    void* user, TreeProgressCallback callback);
void BuildOrphanTree(const std::vector<FileNode*>& directories, const std::vector<FileNode*>& files, FileNode* root);
void PruneEmptyDirs(FileNode** root);
void NameRoot(int32_t type, FileNodeName* name, int32_t number);

// Decodes UTF-8 into UTF-16 little-endian code units (surrogate pairs above
// U+FFFF). False, with nothing decoded, when the bytes are not valid UTF-8:
// overlong forms, encoded surrogates, values above U+10FFFF or cut sequences.
bool DecodeUtf8(const uint8_t* bytes, uint32_t n, std::vector<uint8_t>* utf16);

// Sets the name of file systems that store names as UTF-8 bytes (ext, UFS):
// one with non-ASCII characters that decodes as UTF-8 is handed out as UTF-16;
// ASCII names and bytes that are no UTF-8 stay narrow, exactly as stored.
void SetUtf8Name(FileNodeName* name, const void* bytes, uint32_t n);

uint16_t ReadU16(const void* bytes, bool littleEndian);
uint32_t ReadU32(const void* bytes, bool littleEndian);
uint64_t ReadU64(const void* bytes, bool littleEndian);
uint64_t ReadUN(const void* bytes, uint8_t count, bool littleEndian);

int64_t FatDateTimeToTime(uint16_t date, uint16_t time);
int64_t FatPackedTimeToTime(uint32_t dateTime);
uint64_t FileTimeToTime(uint64_t fileTime);
uint32_t HfsTimeToTime(uint32_t hfsTime);

void KmpBuildTable(int32_t* table, const uint8_t* pattern, int32_t length);
int32_t KmpSearch(const char* data, int32_t dataLength, const uint8_t* pattern, int32_t patternLength,
                  const int32_t* table);

bool IsExFatEntryType(const uint8_t* entry);
