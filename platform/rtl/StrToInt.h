#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The runtime's integer grammar: leading spaces (the space character only), then either an
// optional sign and decimal digits within the 32-bit signed range, or a hexadecimal prefix
// ("$", "x", "X", "0x", "0X"; no sign) and hex digits below 2^32 taken as the 32-bit pattern.
// Nothing may follow the digits. Returns nothing when the text is refused.
std::optional<std::int32_t> TryStrToInt(const std::string& s);

// The same, raising EConvertError "'%s' is not a valid integer value" with the text as given.
std::int32_t StrToInt(const std::string& s);

std::string InvalidIntegerMessage(const std::string& s);
