#include "CardValueConversions.h"

#include "Exception.h"
#include "StrToInt.h"

#include <cstdint>

TDate HandMadeDate(const std::string& s)
{
    if (s.size() < 10)
        throw EConvertError(kInvalidDateEncode);
    const std::int32_t day = StrToInt(s.substr(8, 2));
    const std::int32_t month = StrToInt(s.substr(5, 2));
    const std::int32_t year = StrToInt(s.substr(0, 4));
    // Each piece is taken as an unsigned 16-bit number, so a negative one never passes.
    return EncodeDate(static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                      static_cast<std::uint16_t>(day));
}

std::string Bool2STR(bool b)
{
    return b ? "Y" : "N";
}
