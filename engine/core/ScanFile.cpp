#include "FileNode.h"
#include "KVArchive.h"

void CRecoverScanResult::Save(KVArchive&) {}
void CRecoverScanResult::Load(KVArchive&) {}
