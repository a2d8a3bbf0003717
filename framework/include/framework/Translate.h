#pragma once
// Translation into a caller's buffer of any size. The language service writes
// into the buffer it is given without knowing its size, so callers translate
// through here: in a scratch buffer of the service's largest text, then copied
// truncated.

#include <windows.h>

#include <cstddef>

struct ILanguageService;

// True when both texts hold the same printf conversions in the same order, so
// that one can stand for the other as a format.
bool FormatSpecifiersMatch(LPCWSTR key, LPCWSTR translation);

// Writes the translation of `key` (or the key itself, when there is none or when
// the translation's conversions differ from the key's) into `out`, truncated to
// `capacity` characters with the terminator. Returns `out`.
LPWSTR TranslateText(ILanguageService* language, LPCWSTR key, LPCWSTR section, LPWSTR out, size_t capacity);
