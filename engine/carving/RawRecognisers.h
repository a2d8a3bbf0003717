#pragma once
// How the signature scanner creates its recognisers. Each recogniser's source
// ends with its row: the raw types it carves with their extensions and folders,
// which maximum size its constructor receives, and its factory. The creation
// order in RawDeepScan.cpp lists the rows.

#include <cstdint>

#include "IRecover.h"
#include "RawFileType.h"

class RawFile;

// What one creation step hands its recogniser.
struct RawCreation {
    RawCreation() : maximumSize(0), flags(0) {
        for (uint64_t& l : limits) l = 0;
    }

    // The value the constructor receives.
    uint64_t maximumSize;
    // Group classes: the flag bits of the enabled ids.
    uint8_t flags;
    // Group classes: each id's maximum size in the row's type order, 0 for a disabled id
    // (the TIFF sub-type sizes; the xml and svg limits).
    uint64_t limits[7];
    // Group classes: the enabled ids of the group with their settings.
    RawTypeSettings subtypes;
};

typedef RawFile* (*RawFileFactory)(const RawCreation& creation);

// A raw type: the flag bit its recogniser's creation sets when it is enabled,
// the extension of its carved files and the folder they are filed in (shown as
// it stands: four folder names begin with a space).
struct RawTypeInfo {
    int32_t id;
    uint8_t flag;
    const char* extension;
    const char* folder;
};

// Which maximum size a recogniser's constructor receives.
enum RawSizeRule {
    RawSizeOfOwnId,    // a single-type recogniser: that id's
    RawSizeOfFirstId,  // the first type's, whichever types are enabled
    RawSizeZero,       // 0 (the group passes its limits through its setter)
    RawSizeLargest,    // the largest among the enabled types
};

// One recogniser: its class, factory and size rule, and its types (at most
// seven, in the order of RawCreation::limits; the unused ones have no extension).
struct RawRecogniserRow {
    const char* className;
    RawFileFactory factory;
    RawSizeRule sizeRule;
    RawTypeInfo types[7];
};

// The rows, each defined at the end of its recogniser's source.
extern const RawRecogniserRow CompoundFileRow, ZIPFileRow, JPGFileRow, BMPFileRow, GifFileRow, PNGFileRow,
    RARFileRow, Zip7FileRow, PSTFileRow, MP3FileRow, AVIFileRow, PDFFileRow, WAVFileRow, EMFFileRow, CHMFileRow,
    XMLFileRow, TIFFFileRow, CRWFileRow, ORFFileRow, RAFFileRow, MRWFileRow, WMFFileRow, EXRAFFileRow, SWFFileRow,
    SWCFileRow, PSDFileRow, MOVFileRow, MKVFileRow, ASFFileRow, FLVFileRow, MPGFileRow, RMFileRow, AIFFileRow,
    MIDFileRow, OGGFileRow, APEFileRow, SQLFileRow, MDFFileRow, MDBFileRow, ISOFileRow, AFileRow, TARFileRow,
    ICONFileRow;
