/*
 * Normalizes decimal numbers and converts them to binary through std::from_chars. Magnitude()
 * settles the extreme cases first, so the conversion runs only where the result is in doubt.
 */
#include "DecimalNumber.h"

#include <charconv>
#include <system_error>

namespace {

template <typename T>
std::from_chars_result FromChars(const TDecimalNumber& n, T& value)
{
    const std::string text = n.Digits + "e" + std::to_string(n.Exponent);
    return std::from_chars(text.data(), text.data() + text.size(), value);
}

} // namespace

TDecimalNumber TDecimalNumber::FromDigits(bool negative, const std::string& digits, std::int64_t exponent)
{
    TDecimalNumber n;
    n.Negative = negative;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return n;
    const std::size_t last = digits.find_last_not_of('0');
    n.Digits = digits.substr(first, last - first + 1);
    // Each trailing zero cut off raises the exponent by one: "001200" with exponent -2 becomes
    // "12" with exponent 0.
    n.Exponent = exponent + static_cast<std::int64_t>(digits.size() - 1 - last);
    return n;
}

std::optional<double> DecimalToDouble(const TDecimalNumber& n)
{
    const double zero = n.Negative ? -0.0 : 0.0;
    // Far outside the range the answer is known without building the number.
    if (n.IsZero() || n.Magnitude() < -400)
        return zero;
    if (n.Magnitude() > 400)
        return std::nullopt;
    double value = 0;
    // The text passed on has no sign, so it is put back here.
    if (FromChars(n, value).ec == std::errc())
        return n.Negative ? -value : value;
    // from_chars reports overflow and underflow with the same error; a value below 1 can only have
    // underflowed.
    if (n.Magnitude() <= 0)
        return zero;
    return std::nullopt;
}

bool IsBeyondExtendedRange(const TDecimalNumber& n)
{
    // The largest extended value is about 1.19E4932: only numbers of its magnitude need a look.
    if (n.IsZero() || n.Magnitude() < 4933)
        return false;
    // Such a value is at least 10^4933, above the limit.
    if (n.Magnitude() > 4933)
        return true;
    long double value = 0;
    return FromChars(n, value).ec != std::errc();
}
