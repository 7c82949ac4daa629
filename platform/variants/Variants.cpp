#include "Variants.h"

#include "CodePage.h"
#include "FloatText.h"
#include "FormatSettings.h"
#include "StrToInt.h"
#include "VarFromStr.h"

#include <algorithm>

namespace {

std::string Typed(const char* pattern, const char* fromType, const char* toType)
{
    return std::string(pattern) + "variant of type (" + fromType + ") into type (" + toType + ")";
}

const std::u16string& TextOrNullError(const TNodeValue& v, const char* toType)
{
    if (!v)
        throw EVariantTypeCastError(VariantTypeCastMessage(kVarTypeNull, toType));
    return *v;
}

// The two stages of a reading rule. Both see the text as it reads after the round trip
// through the 8-bit code page: the first as wide text, the second as the 8-bit text itself.
template <typename T, typename FirstStage, typename SecondStage>
T ReadByRule(const TNodeValue& v, const char* toType, FirstStage first, SecondStage second)
{
    const std::u16string& text = TextOrNullError(v, toType);
    // ASCII text comes back from the code page unchanged, so the round trip is needed only
    // for other text, and the 8-bit text only when the first stage refuses.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
    std::u16string roundTrip;
    const std::u16string& wide = ascii ? text : (roundTrip = AnsiToWide(WideToAnsi(text)));
    const TVarResult<T> r = first(wide, UserDefaultLocale());
    if (r.Ok())
        return r.Value;
    if (const std::optional<T> value = second(WideToAnsi(text)))
        return *value;
    RaiseStringConversionError(r.Status, toType);
}

} // namespace

std::string VariantTypeCastMessage(const char* fromType, const char* toType)
{
    return Typed("Could not convert ", fromType, toType);
}

std::string VariantOverflowMessage(const char* fromType, const char* toType)
{
    return Typed("Overflow while converting ", fromType, toType);
}

std::string VariantUnexpectedMessage(const char* fromType, const char* toType)
{
    return Typed("Unexpected error while converting ", fromType, toType);
}

void RaiseStringConversionError(TVarStatus failure, const char* toType)
{
    switch (failure) {
    case TVarStatus::Overflow:
        throw EVariantOverflowError(VariantOverflowMessage(kVarTypeString, toType));
    case TVarStatus::Other:
        throw EVariantError(VariantUnexpectedMessage(kVarTypeString, toType));
    case TVarStatus::Ok:
    case TVarStatus::TypeMismatch:
        break;
    }
    throw EVariantTypeCastError(VariantTypeCastMessage(kVarTypeString, toType));
}

std::int32_t VarToInteger(const TNodeValue& v)
{
    return ReadByRule<std::int32_t>(v, kVarTypeInteger, VarI4FromStr, TryStrToInt);
}

bool VarToBoolean(const TNodeValue& v)
{
    return ReadByRule<bool>(v, kVarTypeBoolean, VarBoolFromStr, [](const std::string&) { return std::optional<bool>(); });
}

double VarToDouble(const TNodeValue& v)
{
    return ReadByRule<double>(v, kVarTypeDouble, VarR8FromStr, [](const std::string& ansi) {
        return TextToFloat(ansi, FormatSettings().DecimalSeparator);
    });
}

std::u16string IntegerToText(std::int32_t v)
{
    const std::string digits = std::to_string(v);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string BooleanToText(bool v)
{
    return VarBstrFromBool(v);
}

std::u16string DoubleToText(double v)
{
    return AnsiToWide(FloatToStr(v));
}
