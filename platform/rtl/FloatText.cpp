/*
 * Converts between text and double with a chosen decimal separator, or the one from
 * FormatSettings. Reading goes from the grammar to an exact TDecimalNumber and then to the nearest
 * double. Writing starts from the exact decimal digits, rounds them to fifteen and then picks
 * plain or exponent notation.
 */
#include "FloatText.h"

#include "DecimalNumber.h"
#include "Exception.h"
#include "FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Accepts spaces at both ends, a sign, digits with an optional separator, and an exponent; nothing
// may follow. Digits are optional on either side of the separator, and a separator alone reads as
// zero.
std::optional<TDecimalNumber> ParseFloatGrammar(const std::string& s, char separator)
{
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n && s[i] == ' ')
        ++i;

    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';

    std::string digits;
    bool mantissa = false;
    while (i < n && IsDigit(s[i])) {
        digits.push_back(s[i++]);
        mantissa = true;
    }
    std::int64_t fractionDigits = 0;
    if (i < n && s[i] == separator) {
        ++i;
        mantissa = true;
        while (i < n && IsDigit(s[i])) {
            digits.push_back(s[i++]);
            ++fractionDigits;
        }
    }
    if (!mantissa)
        return std::nullopt;

    std::int64_t exponent = 0;
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            negativeExponent = s[i++] == '-';
        // The limit keeps the exponent at 4999 or less. A digit still unread then fails the end
        // check below: "1E4999" passes the grammar, "1E5000" does not. An "E" without digits means
        // exponent 0.
        while (i < n && IsDigit(s[i]) && exponent < 500)
            exponent = exponent * 10 + (s[i++] - '0');
        if (negativeExponent)
            exponent = -exponent;
    }
    while (i < n && s[i] == ' ')
        ++i;
    if (i != n)
        return std::nullopt;

    // Fraction digits were collected as if whole, so the exponent makes up for them: "12.34" is
    // 1234 with exponent -2.
    return TDecimalNumber::FromDigits(negative, digits, exponent - fractionDigits);
}

} // namespace

std::optional<double> TextToFloat(const std::string& s, char decimalSeparator)
{
    const std::optional<TDecimalNumber> n = ParseFloatGrammar(s, decimalSeparator);
    // Two kinds of too large: 1E4933 is beyond the extended range and gives no value, while 1E400
    // fits there but not in a double and raises EOverflow below.
    if (!n || IsBeyondExtendedRange(*n))
        return std::nullopt;
    // Straight from the exact decimal to double: one rounding, so the result is always the
    // nearest double, which going through an 80-bit value first would miss in rare ties.
    if (const std::optional<double> value = DecimalToDouble(*n))
        return value;
    throw EOverflow(kFloatingPointOverflow);
}

std::optional<double> TextToFloat(const std::string& s)
{
    return TextToFloat(s, FormatSettings().DecimalSeparator);
}

std::string FloatToStr(double v, char decimalSeparator)
{
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v < 0 ? "-INF" : "INF";
    // Negative zero compares equal too, so it loses its sign.
    if (v == 0)
        return "0";

    // Every double has a finite decimal expansion of at most 767 significant digits; with all
    // of them at hand, rounding half away from zero is a look at the sixteenth digit alone.
    constexpr int kAllDigits = 770;
    // One digit, the point, 770 decimals and an exponent of up to five characters need 777 bytes.
    char buf[kAllDigits + 16];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, kAllDigits);
    const std::string exact(buf, r.ptr); // d.ddd...e+XX
    const std::size_t ePos = exact.find('e');
    std::string digits = exact.substr(0, 1) + exact.substr(2, ePos - 2);
    // The point moves before the first digit: 1234.5 prints as 1.2345e+03, so e is 4.
    int e = std::stoi(exact.substr(ePos + 1)) + 1; // value = 0.d1d2... * 10^e

    const bool roundUp = digits[15] >= '5';
    digits.resize(15);
    if (roundUp) {
        int k = 14;
        while (k >= 0 && digits[k] == '9')
            digits[k--] = '0';
        if (k >= 0) {
            ++digits[k];
        } else {
            // All fifteen digits were nines and are now zeros. 999999999999999.5 becomes a 1
            // followed by zeros, e goes from 15 to 16, and the result is "1E15".
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++e;
        }
    }
    digits.erase(digits.find_last_not_of('0') + 1);
    const int count = static_cast<int>(digits.size());

    std::string out = v < 0 ? "-" : "";
    // Plain notation covers 0.0001 up to fifteen integer digits.
    if (e >= -3 && e <= 15) {
        if (e > 0) {
            out += digits.substr(0, std::min(count, e));
            // Restores integer zeros trimmed above: 1200 has the digits "12" and e = 4.
            if (count < e)
                out.append(e - count, '0');
            if (count > e)
                out += decimalSeparator + digits.substr(e);
        } else {
            out += '0';
            out += decimalSeparator;
            // For 0.00012345 e is -3, so three zeros precede the digits.
            out.append(-e, '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (count > 1)
            out += decimalSeparator + digits.substr(1);
        out += 'E';
        // One digit stands before the separator here, so the exponent is one less than e: 0.00001
        // has e = -4 and gives "1E-5".
        out += std::to_string(e - 1);
    }
    return out;
}

std::string FloatToStr(double v)
{
    return FloatToStr(v, FormatSettings().DecimalSeparator);
}
