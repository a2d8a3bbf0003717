#pragma once
// Which signature recognisers a scan runs and how large their files may grow:
// the chosen extensions turned into raw type ids, with the built-in maximum
// sizes. The map crosses to the engine by address (one standard library).

#include <map>
#include <string>
#include <vector>

#include "varnis/IRecover.h"

// Lower-case extension with its leading dot -> raw type id.
typedef std::map<std::wstring, int32_t> RawTypeExtensionMap;

void FillRawTypeExtensions(RawTypeExtensionMap* extensions);
// Every entry disabled, with its built-in maximum size.
void FillRawTypeSettings(RawTypeSettings* settings);
// Enables the ids of the chosen extensions (all of them when none is chosen);
// every other entry is disabled. Names match without regard to letter case
// (".JPG" is ".jpg"), as the scan filter matches found files.
void SetRawTypes(const std::vector<std::wstring>& names, const RawTypeExtensionMap& extensions,
                 RawTypeSettings* settings);
