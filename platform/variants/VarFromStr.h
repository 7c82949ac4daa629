#pragma once

#include <cstdint>
#include <string>

// Locale-aware conversions of text to integer, double and Boolean and of Boolean to text, with
// a user's regional number settings. They stand first in the typed reading rules of a leaf
// (Variants.h); the runtime's own parsers (StrToInt.h, FloatText.h) come second.

// The regional settings the conversions read.
struct TVarLocale {
    std::u16string DecimalSeparator = u".";
    // Empty when the locale groups no digits. A no-break space (U+00A0 or U+202F) also lets a
    // plain space group digits, since that is what people type for it.
    std::u16string GroupSeparator;
};

// The number settings of a named locale ("" for the environment's LC_ALL, LC_NUMERIC, LANG),
// read without changing the process's C locale; the "C" locale's when it cannot be loaded.
TVarLocale VarLocaleOf(const char* localeName);

// The user's settings: read from the environment on first use, then kept. Only tests write
// them, through TUserDefaultLocaleGuard.
TVarLocale& UserDefaultLocale();

class TUserDefaultLocaleGuard {
public:
    explicit TUserDefaultLocaleGuard(const TVarLocale& settings) : m_saved(UserDefaultLocale())
    {
        UserDefaultLocale() = settings;
    }
    ~TUserDefaultLocaleGuard() { UserDefaultLocale() = m_saved; }
    TUserDefaultLocaleGuard(const TUserDefaultLocaleGuard&) = delete;
    TUserDefaultLocaleGuard& operator=(const TUserDefaultLocaleGuard&) = delete;

private:
    TVarLocale m_saved;
};

// How a conversion ended. Other stands for failures that are neither a type mismatch nor an
// overflow; these conversions have none of their own, the kind exists for the rules' sake.
enum class TVarStatus { Ok, TypeMismatch, Overflow, Other };

template <typename T>
struct TVarResult {
    TVarStatus Status = TVarStatus::TypeMismatch;
    T Value{};
    bool Ok() const { return Status == TVarStatus::Ok; }
};

// The number syntax of all three: blanks around it (space, tab, CR, LF, VT, FF, U+00A0); an
// optional "+" or "-"; digits, grouped by the group separator in threes ("1 234 567") or not
// at all; optionally the decimal separator and digits, with at least one digit in all; an
// optional exponent "E" or "e", a sign and one to three digits. Anything else, INF, NAN or a
// hexadecimal form included, is a type mismatch.

// Rounds half to even ("2.5" gives 2, "3.5" 4); Overflow outside the 32-bit signed range.
TVarResult<std::int32_t> VarI4FromStr(const std::u16string& s, const TVarLocale& locale);
// The nearest double; Overflow beyond the double range, never infinity; a value below the
// smallest double gives a subnormal or zero.
TVarResult<double> VarR8FromStr(const std::u16string& s, const TVarLocale& locale);
// "True" or "False" in any letter case, blanks around them allowed, or a number as
// VarR8FromStr reads it, true when not zero.
TVarResult<bool> VarBoolFromStr(const std::u16string& s, const TVarLocale& locale);
// "True" or "False".
std::u16string VarBstrFromBool(bool v);
