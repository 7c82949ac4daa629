/*
 * Converts text between code page 1251, UTF-16 and UTF-8. The two code page directions share one
 * table for bytes 0x80..0xBF and use arithmetic for 0xC0..0xFF, so both must change together.
 * WideToAnsi and Utf8ToWide copy the ASCII start of a text first and decode only the rest. Input
 * that cannot be converted never stops a conversion: a substitute character is written and the
 * loop goes on.
 */
#include "CodePage.h"

#include <array>
#include <cstdint>

namespace {

// Code page 1251 bytes 0x80..0xFF. Fixed tables instead of iconv: the mapping is tiny, never
// changes, and this way no conversion depends on which gconv modules the machine has.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char WideCharToAnsi(char32_t c)
{
    if (c < 0x80)
        return static_cast<char>(c);
    // These 64 letters lie in the same order in both sets, so an offset is enough: U+0416 becomes
    // 0xC0 + 6 = 0xC6.
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<char>(0xC0 + (c - 0x0410));
    // The index found is the byte's offset from 0x80: U+0401 stands at index 40 and gives 0xA8.
    // Entries past the listed ones are zero and cannot match, as zero has returned above. U+FFFD
    // is kept out because it only fills the gap at 0x98.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c && c != 0xFFFD)
            return static_cast<char>(0x80 + i);
    return '?';
}

char16_t AnsiCharToWide(unsigned char b)
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return static_cast<char16_t>(0x0410 + (b - 0xC0));
    return kHigh[b - 0x80];
}

} // namespace

std::string WideToAnsi(const std::u16string& wide)
{
    // Most text is ASCII, which maps to itself; the general loop starts at the first other
    // character.
    std::size_t ascii = 0;
    while (ascii < wide.size() && wide[ascii] < 0x80)
        ++ascii;
    // Narrowing to char loses nothing, as each unit copied here is below 0x80.
    std::string out(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(ascii));
    if (ascii == wide.size())
        return out;
    out.reserve(wide.size());
    for (std::size_t i = ascii; i < wide.size(); ++i) {
        char32_t c = wide[i];
        // A surrogate pair is one character outside the code page: one "?", not two.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
            ++i, c = 0x10000;
        // A lone surrogate is not in the table either, so it also becomes one "?".
        out.push_back(WideCharToAnsi(c));
    }
    return out;
}

std::u16string AnsiToWide(const std::string& ansi)
{
    std::u16string out;
    out.reserve(ansi.size());
    for (unsigned char b : ansi)
        out.push_back(AnsiCharToWide(b));
    return out;
}

std::u16string Utf8ToWide(std::string_view utf8)
{
    // Bytes must be unsigned: as signed chars, those from 0x80 up would be negative and pass the
    // ASCII test.
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    // ASCII maps to itself; the decoding loop starts at the first other byte.
    std::size_t i = 0;
    while (i < n && s[i] < 0x80)
        ++i;
    std::u16string out(s, s + i);
    if (i == n)
        return out;
    // Enough for the whole result, as no byte yields more than one UTF-16 unit; four bytes give at
    // most two.
    out.reserve(n);
    while (i < n) {
        unsigned char b = s[i];
        char32_t c;
        std::size_t len;
        if (b < 0x80) { c = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
        else { out.push_back(0xFFFD); ++i; continue; }
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // text is not read past it.
        bool ok = i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (s[i + k] & 0x3F);
        }
        // Smallest value allowed for each length, indexed by len. It rejects overlong forms: C0 80
        // decodes to 0, which is below 0x80.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // Only the lead byte is dropped and the next one is tried afresh, so E2 82 41 gives
            // U+FFFD twice and then "A".
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += len;
    }
    return out;
}

std::string WideToUtf8(const std::u16string& wide)
{
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            // The reverse of the split in Utf8ToWide: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // U+0416 takes two bytes: 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}
