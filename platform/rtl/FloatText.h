#pragma once

#include <optional>
#include <string>

// The runtime's float grammar, and nothing else: leading and trailing spaces (the space
// character only); an optional "+" or "-"; digits; optionally the decimal separator and more
// digits, with at least one digit or the separator after the sign (the separator alone reads
// 0); optionally "E" or "e", an optional sign and exponent digits, which may be missing ("5E"
// reads 5) and are taken only while the exponent read so far is below 500, so "1E500" reads
// and "1E5000" is refused. The value is the digits as one whole number times ten to the power
// (exponent minus the digits after the separator); a value beyond the 80-bit extended range
// refuses the text.
//
// The value is rounded once, from the exact decimal, to the nearest double. A value within the
// extended range but beyond the double range raises EOverflow "Floating point overflow"; a
// value below the smallest double becomes a subnormal or zero without error.
// Returns nothing when the text is refused. s is 8-bit text.
std::optional<double> TextToFloat(const std::string& s, char decimalSeparator);
// The same with FormatSettings().DecimalSeparator.
std::optional<double> TextToFloat(const std::string& s);

// The runtime's general float text: 15 significant digits, halves away from zero, trailing
// zeros dropped; fixed notation for absolute values from 0.0001 up to, but not including,
// 1E15, else scientific ("1E-5", "1.23456789012346E20"; "-" but never "+" in the exponent);
// "0" for zero of either sign, "INF", "-INF", "NAN".
std::string FloatToStr(double v, char decimalSeparator);
// The same with FormatSettings().DecimalSeparator at the time of the call.
std::string FloatToStr(double v);
