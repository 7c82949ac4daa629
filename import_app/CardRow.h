#pragma once

#include "DateUtils.h"

#include <cstdint>
#include <string>

class IXMLInquiryCard;

// Where the card row's values go, each by its parameter name (letter case as the insert's
// parameter list spells it). Text is code page 1251.
class ICardRowParams {
public:
    virtual ~ICardRowParams() = default;
    virtual void SetInteger(const char* name, std::int32_t value) = 0;
    virtual void SetSmallInt(const char* name, std::int16_t value) = 0;
    virtual void SetDouble(const char* name, double value) = 0;
    virtual void SetText(const char* name, const std::string& value) = 0;
    virtual void SetDate(const char* name, const TDate& value) = 0;
};

// Sets the 50 values of one card's row: the sheet key, then the card's values in the fill
// order, each read from the card at the moment it is set, so the first value that cannot be
// read in its kind ends the filling with its conversion error.
void FillCardRow(IXMLInquiryCard& card, std::int32_t sheetKey, ICardRowParams& params);
