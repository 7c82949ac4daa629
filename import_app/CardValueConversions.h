#pragma once

#include "DateUtils.h"

#include <string>

// A card date "yyyy-mm-dd" read by character position: day from characters 9-10, month from
// 6-7, year from 1-4, converted in that order by the runtime's integer rule; characters 5 and
// 8 and everything after the tenth are ignored. s is code page 1251 and counted in bytes.
// Raises EConvertError "'%s' is not a valid integer value" for the first bad piece, or
// "Invalid argument to date encode" for a text under ten characters or an impossible date.
TDate HandMadeDate(const std::string& s);

// "Y" for true, "N" for false.
std::string Bool2STR(bool b);
