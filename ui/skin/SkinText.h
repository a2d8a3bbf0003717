#pragma once
// How values of the skin description are split and read: tokens, numbers,
// colours, rectangles and the skin folder.

#include <windows.h>

#include <string>

namespace nsSkin {

// The next token of a value: "\," is a comma inside the token; the token is trimmed
// and loses a pair of enclosing double quotes.
std::wstring NextSkinToken(std::wstring& rest);
// The text before the next comma, untrimmed; the rest is trimmed. No escapes, no quotes.
std::wstring NextCommaToken(std::wstring& rest);

std::wstring TrimSkinText(const std::wstring& text);

// Decimal as wtoi reads it (white space, sign, digits); numbers beyond int are held at its limits.
int SkinDecimal(const std::wstring& token);
// Decimal, or hexadecimal after 0x, or octal after a leading 0, with a leading minus;
// digits are not checked and long numbers wrap modulo 2^32.
int ParseSkinNumber(const std::wstring& token);
// Four tokens x, y, width, height.
RECT ParseSkinRect(std::wstring& rest);
// Three tokens red, green, blue, each keeping its low 8 bits.
COLORREF ParseSkinColor(std::wstring& rest);

// The full path of `path` without its last component, ending in one backslash.
std::wstring GetSkinFolder(const std::wstring& path);

std::wstring UpperSkinText(std::wstring text);
bool SameSkinName(const std::wstring& a, const std::wstring& b);

}  // namespace nsSkin
