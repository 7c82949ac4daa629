#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A number exactly as a text writes it, for the text parsers: significant digits without
// leading or trailing zeros ("" for zero) times ten to the power Exponent.
struct TDecimalNumber {
    bool Negative = false;
    std::string Digits;
    std::int64_t Exponent = 0;

    // From all the digits read, integer and fraction part together, and the power of ten
    // they are scaled by.
    static TDecimalNumber FromDigits(bool negative, const std::string& digits, std::int64_t exponent);

    bool IsZero() const { return Digits.empty(); }
    // The value lies in [10^(Magnitude-1), 10^Magnitude); meaningless for zero.
    std::int64_t Magnitude() const { return static_cast<std::int64_t>(Digits.size()) + Exponent; }
};

// The nearest double, rounded once from the exact value; nothing beyond the double range; a
// subnormal or zero (of the number's sign) below it.
std::optional<double> DecimalToDouble(const TDecimalNumber& n);

// Whether the value lies beyond the range of the 80-bit extended type.
bool IsBeyondExtendedRange(const TDecimalNumber& n);
