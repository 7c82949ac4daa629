#pragma once

#include "Exception.h"
#include "VarFromStr.h"

#include <cstdint>
#include <optional>
#include <string>

// The value of a leaf element: its text unchanged, or nothing (Null) for an empty element.
using TNodeValue = std::optional<std::u16string>;

// A variant conversion failed for a reason other than a type mismatch or an overflow.
class EVariantError : public Exception {
public:
    explicit EVariantError(const std::string& m) : Exception("EVariantError", m) {}

protected:
    EVariantError(const char* className, const std::string& m) : Exception(className, m) {}
};

// "Could not convert variant of type (%s) into type (%s)"
class EVariantTypeCastError : public EVariantError {
public:
    explicit EVariantTypeCastError(const std::string& m) : EVariantError("EVariantTypeCastError", m) {}
};

// "Overflow while converting variant of type (%s) into type (%s)"
class EVariantOverflowError : public EVariantError {
public:
    explicit EVariantOverflowError(const std::string& m) : EVariantError("EVariantOverflowError", m) {}
};

// The names the conversion errors give to what was converted and to the target kind.
inline constexpr const char* kVarTypeNull = "Null";
inline constexpr const char* kVarTypeString = "String";
inline constexpr const char* kVarTypeInteger = "Integer";
inline constexpr const char* kVarTypeBoolean = "Boolean";
inline constexpr const char* kVarTypeDouble = "Double";

std::string VariantTypeCastMessage(const char* fromType, const char* toType);
std::string VariantOverflowMessage(const char* fromType, const char* toType);
std::string VariantUnexpectedMessage(const char* fromType, const char* toType);

// Raises the error for a text that every stage of a reading rule refused, chosen by the first
// stage's failure: EVariantOverflowError for an overflow, EVariantError for another failure,
// else EVariantTypeCastError; each names "String" and toType.
[[noreturn]] void RaiseStringConversionError(TVarStatus failure, const char* toType);

// The typed reading rules of a leaf value. Each one first tries the locale-aware conversion
// with the user's regional settings (VarFromStr.h) on the text as it reads after a round trip
// through code page 1251 (characters the code page lacks become "?"); the integer and double
// rules then try the runtime's own parser on the 8-bit text. Null raises
// EVariantTypeCastError naming "Null"; a text that every stage refuses raises, by the kind
// of the first stage's failure, EVariantTypeCastError or EVariantOverflowError naming
// "String", or EVariantError for any other failure.

// Locale-aware integer, then the runtime's integer grammar (StrToInt.h): "$1F" reads 31.
std::int32_t VarToInteger(const TNodeValue& v);
// Locale-aware only: "True"/"False" in any letter case, or a number (non-zero is true).
bool VarToBoolean(const TNodeValue& v);
// Locale-aware double, then the runtime's float grammar (FloatText.h) with the process's
// decimal separator; a value that grammar reads beyond the double range raises EOverflow
// "Floating point overflow".
double VarToDouble(const TNodeValue& v);

// The text forms a typed leaf is written with.
// Decimal digits, "-" before a negative value.
std::u16string IntegerToText(std::int32_t v);
// "True" or "False", which VarToBoolean reads back.
std::u16string BooleanToText(bool v);
// The runtime's general float text, 15 significant digits, with the process's decimal
// separator at the time of the call: 5.4, 1E-5, 1E15, 0.333333333333333.
std::u16string DoubleToText(double v);
