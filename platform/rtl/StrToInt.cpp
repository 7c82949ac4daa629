/*
 * Reads 32-bit integers by hand and gives up at the first character that does not fit. TryStrToInt
 * picks hexadecimal or decimal by the prefix and gathers the digits in a 64-bit value. StrToInt
 * wraps it and turns a refusal into an exception.
 */
#include "StrToInt.h"

#include "Exception.h"

std::optional<std::int32_t> TryStrToInt(const std::string& s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && s[i] == ' ')
        ++i;
    if (i == n)
        return std::nullopt;

    bool hex = false;
    if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
        hex = true;
        ++i;
    } else if (s[i] == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (hex) {
        if (i == n)
            return std::nullopt;
        std::uint64_t v = 0;
        for (; i < n; ++i) {
            const char c = s[i];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return std::nullopt;
            v = v * 16 + static_cast<unsigned>(d);
            // Checked after each digit, so v stays below 2^36 and cannot wrap however long the
            // text is.
            if (v > 0xFFFFFFFFull)
                return std::nullopt;
        }
        // The upper half of the range comes out negative: "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }

    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    if (i == n)
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        // The sign is applied later, so the bound admits the magnitude of the smallest value:
        // "-2147483648" is read, while "2147483648" passes here and is refused below.
        if (v > 2147483648ll)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 2147483647ll)
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::string InvalidIntegerMessage(const std::string& s)
{
    return "'" + s + "' is not a valid integer value";
}

std::int32_t StrToInt(const std::string& s)
{
    if (auto v = TryStrToInt(s))
        return *v;
    throw EConvertError(InvalidIntegerMessage(s));
}
