/*
 * Converts wide text to a 32-bit integer, a double or a boolean by a locale's separators, and
 * reports a status instead of throwing for text it cannot read. TNumberScanner turns the text into
 * an exact decimal; the integer path then rounds that decimal by its digits, the double path hands
 * it to DecimalToDouble, and the boolean path tries two words before falling back to the double
 * path. Text that is no number gives TypeMismatch, a number that does not fit gives Overflow.
 * Separators come from a TVarLocale, which VarLocaleOf reads from the system's locale data.
 */
#include "VarFromStr.h"

#include "CodePage.h"
#include "DecimalNumber.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

bool IsBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsNoBreakSpace(const std::u16string& s) { return s == u"\u00A0" || s == u"\u202F"; }

// Reads one text from left to right, m_i being the next unread unit. It keeps references, so the
// text and the locale must outlive it, and Scan never rewinds m_i, so each text needs a new
// scanner.
class TNumberScanner {
public:
    TNumberScanner(const std::u16string& s, const TVarLocale& locale) : m_s(s), m_locale(locale) {}

    std::optional<TDecimalNumber> Scan()
    {
        SkipBlanks();
        bool negative = false;
        if (At(u"+"))
            Skip(1);
        else if (At(u"-"))
            Skip(1), negative = true;

        // Integer and fraction digits are collected in one string with the separators left out;
        // the count of fraction digits later puts the point back.
        std::string digits;
        if (!ScanIntegerPart(digits))
            return std::nullopt;
        std::int64_t fractionDigits = 0;
        if (!m_locale.DecimalSeparator.empty() && At(m_locale.DecimalSeparator)) {
            Skip(m_locale.DecimalSeparator.size());
            while (m_i < m_s.size() && IsDigit(m_s[m_i])) {
                digits.push_back(static_cast<char>(m_s[m_i++]));
                ++fractionDigits;
            }
        }
        // Digits on one side of the separator are enough, so "5." and ".5" are read where "." is
        // the separator, but "." alone is not.
        if (digits.empty())
            return std::nullopt;

        std::int64_t exponent = 0;
        if (At(u"e") || At(u"E")) {
            Skip(1);
            bool negativeExponent = false;
            if (At(u"+"))
                Skip(1);
            else if (At(u"-"))
                Skip(1), negativeExponent = true;
            // One to three digits, as every double's exponent has; a longer one makes the text
            // no number at all rather than one out of range.
            std::size_t exponentDigits = 0;
            // Digits past the third are counted but not added, so a long run cannot overflow the
            // exponent. Leading zeros count too: "1E0005" is refused.
            for (; m_i < m_s.size() && IsDigit(m_s[m_i]); ++m_i, ++exponentDigits)
                if (exponentDigits < 3)
                    exponent = exponent * 10 + (m_s[m_i] - u'0');
            if (exponentDigits == 0 || exponentDigits > 3)
                return std::nullopt;
            if (negativeExponent)
                exponent = -exponent;
        }
        SkipBlanks();
        // Whatever is left after the trailing blanks, such as the letters in "12abc", makes the
        // whole text no number.
        if (m_i != m_s.size())
            return std::nullopt;

        // "1.5E3" arrives as digits "15" and exponent 3 - 1 = 2, which is 1500.
        return TDecimalNumber::FromDigits(negative, digits, exponent - fractionDigits);
    }

private:
    // Digits with or without group separators; when grouped, the first group has one to three
    // digits and every other exactly three, so "36.6" with a "." group separator is no number.
    bool ScanIntegerPart(std::string& digits)
    {
        bool grouped = false;
        std::size_t groupLength = 0;
        while (m_i < m_s.size()) {
            if (IsDigit(m_s[m_i])) {
                digits.push_back(static_cast<char>(m_s[m_i++]));
                ++groupLength;
                continue;
            }
            // A separator groups only between digits; one before a blank or the end is not
            // part of the number.
            const std::size_t separator = GroupSeparatorLength();
            if (separator == 0 || groupLength == 0 || m_i + separator >= m_s.size() || !IsDigit(m_s[m_i + separator]))
                break;
            // Judges the group that has just ended: "1234,567" fails here because its first group
            // has four digits. The last group has no separator after it and is judged at the
            // return, where "12,34" fails.
            if (grouped ? groupLength != 3 : groupLength > 3)
                return false;
            grouped = true;
            groupLength = 0;
            Skip(separator);
        }
        return !grouped || groupLength == 3;
    }

    std::size_t GroupSeparatorLength() const
    {
        const std::u16string& group = m_locale.GroupSeparator;
        // The decimal separator wins when both are the same text, so the integer part ends there.
        if (group.empty() || At(m_locale.DecimalSeparator))
            return 0;
        if (At(group))
            return group.size();
        // Locales that group with a no-break space also accept the ordinary space people type, so
        // "1 234" reads as 1234.
        if (IsNoBreakSpace(group) && At(u" "))
            return 1;
        return 0;
    }

    bool At(const std::u16string& token) const
    {
        // m_i never passes the end of the text, which compare needs in order not to throw. At the
        // end, or with only part of the token left, the comparison is unequal.
        return !token.empty() && m_s.compare(m_i, token.size(), token) == 0;
    }
    void Skip(std::size_t n) { m_i += n; }
    void SkipBlanks()
    {
        while (m_i < m_s.size() && IsBlank(m_s[m_i]))
            ++m_i;
    }

    const std::u16string& m_s;
    const TVarLocale& m_locale;
    std::size_t m_i = 0;
};

// The locale's text in its own code set as wide text; nothing for a code set not known here.
std::optional<std::u16string> LocaleText(const char* text, const char* codeset)
{
    const std::string bytes = text ? text : "";
    bool ascii = true;
    for (unsigned char b : bytes)
        ascii = ascii && b < 0x80;
    // Plain ASCII needs no conversion and is accepted whatever the code set. A null or empty text
    // counts as ASCII too and gives an empty string, not nothing.
    if (ascii)
        return std::u16string(bytes.begin(), bytes.end());
    if (codeset && std::strcmp(codeset, "UTF-8") == 0)
        return Utf8ToWide(bytes);
    if (codeset && std::strcmp(codeset, "CP1251") == 0)
        return AnsiToWide(bytes);
    return std::nullopt;
}

// The integer nearest the number, ties to even, or nothing outside the 32-bit range.
std::optional<std::int32_t> RoundToInt32(const TDecimalNumber& n)
{
    if (n.IsZero())
        return 0;
    const std::int64_t magnitude = n.Magnitude();
    // More than ten integer digits cannot fit in 32 bits. Stopping here also keeps the sum below
    // within 64 bits.
    if (magnitude > 10)
        return std::nullopt;

    std::int64_t whole = 0;
    // Takes the digits before the decimal point and adds the zeros that Digits does not hold: "12"
    // with magnitude 4 builds 12, 120, 1200.
    for (std::int64_t k = 0; k < magnitude; ++k)
        whole = whole * 10 + (k < static_cast<std::int64_t>(n.Digits.size()) ? n.Digits[k] - '0' : 0);

    // The fraction's first digit, and whether any other follows (the digits end in no zero).
    const std::int64_t firstFraction = std::max<std::int64_t>(magnitude, 0);
    if (magnitude >= 0 && firstFraction < static_cast<std::int64_t>(n.Digits.size())) {
        const char d = n.Digits[firstFraction];
        const bool more = firstFraction + 1 < static_cast<std::int64_t>(n.Digits.size());
        // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, but 2.51 gives 3
        // because another digit follows the 5.
        if (d > '5' || (d == '5' && (more || whole % 2 == 1)))
            ++whole;
    }
    // magnitude < 0: the value is below 0.1 and rounds to 0.

    if (n.Negative)
        whole = -whole;
    // Checked after rounding and with the sign on: 2147483647.5 rounds up to 2147483648 and is
    // refused, while -2147483648.5 rounds to the smallest value and is kept.
    if (whole < INT32_MIN || whole > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(whole);
}

} // namespace

TVarLocale VarLocaleOf(const char* localeName)
{
    TVarLocale settings;
    locale_t loc = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, localeName, static_cast<locale_t>(nullptr));
    // A locale that cannot be loaded leaves the defaults of TVarLocale in place.
    if (!loc)
        return settings;
    const char* codeset = nl_langinfo_l(CODESET, loc);
    const std::optional<std::u16string> decimal = LocaleText(nl_langinfo_l(RADIXCHAR, loc), codeset);
    const std::optional<std::u16string> group = LocaleText(nl_langinfo_l(THOUSEP, loc), codeset);
    if (decimal && !decimal->empty())
        settings.DecimalSeparator = *decimal;
    // Unlike the decimal separator, an empty group separator is taken over, and it switches
    // grouping off. One equal to the decimal separator is ignored, as it could not be told apart.
    if (group && *group != settings.DecimalSeparator)
        settings.GroupSeparator = *group;
    freelocale(loc);
    return settings;
}

TVarLocale& UserDefaultLocale()
{
    // Read from the environment on the first call only. The reference is to the shared object, so
    // a caller's change is seen by every later user.
    static TVarLocale settings = VarLocaleOf("");
    return settings;
}

TVarResult<std::int32_t> VarI4FromStr(const std::u16string& s, const TVarLocale& locale)
{
    const std::optional<TDecimalNumber> number = TNumberScanner(s, locale).Scan();
    if (!number)
        return {TVarStatus::TypeMismatch, 0};
    // "2.5" gives 2, and "2147483648" is a valid number that does not fit, so it gives Overflow
    // rather than TypeMismatch.
    const std::optional<std::int32_t> value = RoundToInt32(*number);
    if (!value)
        return {TVarStatus::Overflow, 0};
    return {TVarStatus::Ok, *value};
}

TVarResult<double> VarR8FromStr(const std::u16string& s, const TVarLocale& locale)
{
    const std::optional<TDecimalNumber> number = TNumberScanner(s, locale).Scan();
    if (!number)
        return {TVarStatus::TypeMismatch, 0};
    if (const std::optional<double> value = DecimalToDouble(*number))
        return {TVarStatus::Ok, *value};
    return {TVarStatus::Overflow, 0};
}

TVarResult<bool> VarBoolFromStr(const std::u16string& s, const TVarLocale& locale)
{
    std::size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    // The trimmed text against a lower-case word, ASCII letter case aside.
    auto is = [&](std::u16string_view word) {
        // Equal lengths are required first, which also keeps the index below inside the trimmed
        // range.
        if (end - begin != word.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            const char16_t c = s[begin + i];
            if ((c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c) != word[i])
                return false;
        }
        return true;
    };
    if (is(u"true"))
        return {TVarStatus::Ok, true};
    if (is(u"false"))
        return {TVarStatus::Ok, false};

    // Goes through the double rather than the integer, so "0.2" is true where rounding would have
    // made it 0. The untrimmed text will do, since the scanner skips the same blanks.
    const TVarResult<double> number = VarR8FromStr(s, locale);
    // A failed status is passed on as it is, with the value false.
    return {number.Status, number.Ok() && number.Value != 0};
}

std::u16string VarBstrFromBool(bool v)
{
    return v ? u"True" : u"False";
}
