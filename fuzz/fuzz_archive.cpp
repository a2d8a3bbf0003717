// Loads node records, descriptors and strings from arbitrary bytes.
#include "FuzzSupport.h"
#include "File.h"
#include "varnis/FileNode.h"
#include "KVArchive.h"
#include "varnis/PartProperty.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WindowsFile* file = OpenWindowsFile(FuzzInputFile(data, size), false, true);
    if (!file) return 0;
    {
        // The enclosing block destroys the archive before the file it was built on is released.
        KVArchive ar(file, false);
        // The failure flag is the only way out, so running out of input must set it or the loop
        // never ends.
        while (!ar.Failed()) {
            FileNode node;
            node.Serialize(ar);
            PartProperty property;
            property.Serialize(ar);
            std::string s;
            ar.ReadString(&s);
        }
    }
    file->Release();
    return 0;
}
