#pragma once

#include <string>
#include <string_view>

// The program's 8-bit text is code page 1251 (Cyrillic); its wide text is UTF-16.

// Wide text to code page 1251; a character the code page lacks becomes "?".
std::string WideToAnsi(const std::u16string& wide);
// Code page 1251 to wide text. Every byte has a meaning except 0x98, which becomes U+FFFD.
std::u16string AnsiToWide(const std::string& ansi);

// UTF-8 (libxml2, file names, Qt) to wide text and back. Malformed UTF-8 becomes U+FFFD.
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(const std::u16string& wide);

// Conveniences for the program's own texts, which are written once as UTF-8 literals.
inline std::string Utf8ToAnsi(const std::string& utf8) { return WideToAnsi(Utf8ToWide(utf8)); }
inline std::string AnsiToUtf8(const std::string& ansi) { return WideToUtf8(AnsiToWide(ansi)); }
