#pragma once
// How the signature scanner creates its recognisers: what each one receives,
// and the factory of every recogniser that exists. A recogniser's source
// defines its factory; the creation table in RawDeepScan.cpp names it.

#include <cstdint>

#include "../core/IRecover.h"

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
    // Group classes: each id's maximum size in the step's id order, 0 for a disabled id
    // (the TIFF sub-type sizes; the xml and svg limits).
    uint64_t limits[7];
    // Group classes: the enabled ids of the group with their settings.
    RawTypeSettings subtypes;
};

typedef RawFile* (*RawFileFactory)(const RawCreation& creation);

RawFile* NewJPGFile(const RawCreation& creation);
RawFile* NewGifFile(const RawCreation& creation);
RawFile* NewPNGFile(const RawCreation& creation);
RawFile* NewEMFFile(const RawCreation& creation);
RawFile* NewCRWFile(const RawCreation& creation);
RawFile* NewORFFile(const RawCreation& creation);
RawFile* NewRAFFile(const RawCreation& creation);
RawFile* NewWMFFile(const RawCreation& creation);
RawFile* NewEXRAFFile(const RawCreation& creation);
RawFile* NewPSDFile(const RawCreation& creation);
RawFile* NewAVIFile(const RawCreation& creation);
RawFile* NewMKVFile(const RawCreation& creation);
RawFile* NewFLVFile(const RawCreation& creation);
RawFile* NewRMFile(const RawCreation& creation);
RawFile* NewAIFFile(const RawCreation& creation);
RawFile* NewAPEFile(const RawCreation& creation);
RawFile* NewMDFFile(const RawCreation& creation);
RawFile* NewMDBFile(const RawCreation& creation);
RawFile* NewSQLFile(const RawCreation& creation);
RawFile* NewAFile(const RawCreation& creation);
RawFile* NewTARFile(const RawCreation& creation);
RawFile* NewBMPFile(const RawCreation& creation);
RawFile* NewICONFile(const RawCreation& creation);
RawFile* NewMRWFile(const RawCreation& creation);
RawFile* NewSWFFile(const RawCreation& creation);
RawFile* NewSWCFile(const RawCreation& creation);
RawFile* NewWAVFile(const RawCreation& creation);
RawFile* NewPSTFile(const RawCreation& creation);
RawFile* NewZip7File(const RawCreation& creation);
RawFile* NewCHMFile(const RawCreation& creation);
RawFile* NewOGGFile(const RawCreation& creation);
RawFile* NewMIDFile(const RawCreation& creation);
RawFile* NewISOFile(const RawCreation& creation);
RawFile* NewZIPFile(const RawCreation& creation);
RawFile* NewRARFile(const RawCreation& creation);
RawFile* NewPDFFile(const RawCreation& creation);
RawFile* NewXMLFile(const RawCreation& creation);
RawFile* NewMOVFile(const RawCreation& creation);
RawFile* NewASFFile(const RawCreation& creation);
RawFile* NewMPGFile(const RawCreation& creation);
RawFile* NewTIFFFile(const RawCreation& creation);
RawFile* NewCompoundFile(const RawCreation& creation);
RawFile* NewMP3File(const RawCreation& creation);
