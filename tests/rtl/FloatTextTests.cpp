/*
 * Checks the conversions between text and double in both directions. TextToFloat has three
 * outcomes here: a value, an empty optional for text outside its grammar or range limits, and
 * EOverflow for a number that can be read but is too large for a double. FloatToStr is checked for
 * its choice between fixed and scientific form and for its rounding to fifteen digits, and the
 * last test feeds its output back into TextToFloat. Both take the decimal separator as an argument
 * or, without one, from the shared FormatSettings, which two tests change under a guard.
 */
#include "FloatText.h"
#include "FormatSettings.h"
#include "TestSupport.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace {

// Two optional doubles are the same when both are missing or both hold the same bits' value,
// the sign of zero included.
void ExpectSameValue(const std::optional<double>& expected, const std::optional<double>& actual)
{
    // A failed ASSERT leaves only this helper, so a calling loop goes on with its next row. It
    // also protects the dereference below: once both flags agree, a value in expected means there
    // is one in actual.
    ASSERT_EQ(expected.has_value(), actual.has_value());
    if (expected) {
        EXPECT_EQ(*expected, *actual);
        // 0.0 == -0.0 is true, so the comparison above cannot tell "-0" from "0"; only the sign
        // bit can.
        EXPECT_EQ(std::signbit(*expected), std::signbit(*actual));
    }
}

} // namespace

TEST(TextToFloat, FollowsTheRuntimeGrammar)
{
    struct Row {
        const char* name;
        std::string text;
        std::optional<double> expected;
    };
    // Digits and exponent count together before the range is judged: 1 with 600 zeros is beyond a
    // double, yet E-600 brings it back to 1. An exponent without digits is dropped ("5E" is 5),
    // and leading zeros in an exponent do not use up its digit limit. Too small is no error:
    // 1E-500 gives 0, whereas 1E-5000 is refused for its exponent alone.
    const Row rows[] = {
        {"plain", "36.6", 36.6},
        {"integer", "12", 12},
        {"spaces around", "   5.25  ", 5.25},
        {"plus", "+5", 5},
        {"minus", "-5", -5},
        {"minus zero", "-0", -0.0},
        {"separator alone", ".", 0},
        {"sign and separator", "-.", -0.0},
        {"digit and separator", "5.", 5},
        {"separator and digit", ".5", 0.5},
        {"exponent", "5E2", 500},
        {"small e, signs", "-2.5e-3", -0.0025},
        {"plus exponent", "1E+3", 1000},
        {"exponent without digits", "5E", 5},
        {"exponent sign without digits", "5E-", 5},
        {"exponent with leading zeros", "1E0000000005", 1e5},
        {"a huge whole number brought back by the exponent", "1" + std::string(600, '0') + "E-600", 1},
        {"many fraction digits", "0." + std::string(6000, '0') + "1", 0},
        {"below the double range", "1E-500", 0},
        {"subnormal", "1E-320", 1e-320},
        {"largest double", "1.7976931348623157E308", DBL_MAX},
        {"exponent digit left over", "1E5000", std::nullopt},
        // The value would be in range (0, or below the smallest double): only the exponent's
        // digit limit refuses them.
        {"negative exponent digit left over", "1E-5000", std::nullopt},
        {"zero with an exponent digit left over", "0E5000", std::nullopt},
        {"beyond the extended range", "1E4999", std::nullopt},
        {"just beyond the largest extended", "1.19E4932", std::nullopt},
        {"whole number beyond the extended range", "1" + std::string(5000, '0'), std::nullopt},
        {"second separator", "1.5.5", std::nullopt},
        {"group separator", "1,000", std::nullopt},
        {"tab before", "\t5", std::nullopt},
        {"tab after", "5\t", std::nullopt},
        {"space inside", "5 5", std::nullopt},
        {"space after sign", "- 5", std::nullopt},
        {"space before exponent", "5 E2", std::nullopt},
        {"exponent alone", "E5", std::nullopt},
        {"empty", "", std::nullopt},
        {"spaces only", "   ", std::nullopt},
        {"sign alone", "-", std::nullopt},
        {"letters", "INF", std::nullopt},
        {"not a number", "NAN", std::nullopt},
        {"hexadecimal", "0x10", std::nullopt},
        {"trailing letter", "5a", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectSameValue(row.expected, TextToFloat(row.text, '.'));
    }
}

TEST(TextToFloat, RaisesOverflowBeyondTheDoubleRange)
{
    // These lie above the largest double, about 1.8E308, but still within the 80-bit extended
    // range, so they raise instead of giving an empty optional. 1.18E4932 here and 1.19E4932 in
    // the table above enclose the border between the two outcomes; in 1E0999 the leading zero is
    // skipped and the exponent is 999.
    for (const char* text : {"1E500", "-1E500", "1.8E308", "1E0999", "1.18E4932"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW_MSG(TextToFloat(text, '.'), "EOverflow", "Floating point overflow");
    }
    // The same middle range reached without an exponent: 1 and 4000 zeros is 1E4000 and raises,
    // while the 5000 zeros in the grammar table are refused.
    const std::string longDigits = "1" + std::string(4000, '0');
    EXPECT_THROW_MSG(TextToFloat(longDigits, '.'), "EOverflow", "Floating point overflow");
}

TEST(TextToFloat, UsesTheSeparatorItIsGiven)
{
    ExpectSameValue(1.5, TextToFloat("1,5", ','));
    ExpectSameValue(std::nullopt, TextToFloat("1.5", ','));

    TFormatSettingsGuard guard;
    FormatSettings().DecimalSeparator = ',';
    // Without a separator argument the setting is read at each call, so the same text "36.6" is
    // refused here and accepted once the separator is changed back.
    ExpectSameValue(36.6, TextToFloat("36,6"));
    ExpectSameValue(std::nullopt, TextToFloat("36.6"));
    FormatSettings().DecimalSeparator = '.';
    ExpectSameValue(36.6, TextToFloat("36.6"));
}

TEST(TextToFloat, GivesTheNearestDouble)
{
    // 1 + 2^-53 + 2^-70: rounding to 80 bits first lands on the midpoint 1 + 2^-53, and the
    // second rounding then goes to even, 1.0; the nearest double is 1 + 2^-52.
    const std::string nearMidpoint = "1.0000000000000001110231494954629083427022351315827108919620513916015625";
    // 2^-52 is the gap between 1.0 and the next double, so the expected result is the direct upper
    // neighbour of 1.0.
    ExpectSameValue(1.0 + std::ldexp(1.0, -52), TextToFloat(nearMidpoint, '.'));

    // Values where rounding is delicate: 9007199254740993 is 2^53 + 1, exactly halfway between two
    // doubles, and goes to the even 9007199254740992. The two with E-308 and E-324 are the
    // smallest normal and the smallest subnormal double.
    for (const char* text : {"36.6", "0.1", "1.005", "123456.789", "2.2250738585072014E-308", "9007199254740993",
                             "4.9406564584124654E-324", "0.3", "1E23", "8.589973e9"}) {
        SCOPED_TRACE(text);
        double expected = 0;
        // std::from_chars gives the nearest double and reads a point whatever the locale, so it
        // can serve as the reference.
        std::from_chars(text, text + std::char_traits<char>::length(text), expected);
        ExpectSameValue(expected, TextToFloat(text, '.'));
    }

    // The fixed seed repeats the same texts on every run with the same standard library. With up
    // to 25 digits, exponents from -340 to 320 reach past both ends of the double range.
    std::mt19937_64 random(20170101);
    std::uniform_int_distribution<int> digitCount(1, 25), digit(0, 9), exponent(-340, 320);
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const int count = digitCount(random);
        for (int k = 0; k < count; ++k)
            text.push_back(static_cast<char>('0' + digit(random)));
        // The remainder keeps the position between 0 and the text's length, so the point may also
        // come first or last: "123" with a drawn 7 gives 7 % 4 = 3 and becomes "123.".
        text.insert(static_cast<std::size_t>(digit(random)) % (text.size() + 1), ".");
        text += "E" + std::to_string(exponent(random));
        double expected = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
        // Out of range, from_chars supplies no value to compare with, and for a text that is too
        // large TextToFloat would raise EOverflow and end the test.
        if (r.ec != std::errc())
            continue;
        const std::optional<double> actual = TextToFloat(text, '.');
        ASSERT_TRUE(actual.has_value()) << text;
        ASSERT_EQ(expected, *actual) << text;
    }
}

TEST(FloatToStr, WritesTheGeneralFormat)
{
    struct Row {
        const char* name;
        double value;
        const char* expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding to fifteen digits comes before the choice of form: 999999999999999.9 becomes
    // 1000000000000000, which needs sixteen digits, and so is written 1E15. Exact halves go away
    // from zero, where rounding to even would leave 100000000000000. Some results do not read back
    // as they were: negative zero loses its sign, and TextToFloat refuses INF and NAN.
    const Row rows[] = {
        {"fraction", 5.4, "5.4"},
        {"negative", -5.4, "-5.4"},
        {"whole number", 1000, "1000"},
        {"half", 0.5, "0.5"},
        {"smallest fixed", 0.0001, "0.0001"},
        {"below fixed", 0.00009, "9E-5"},
        {"small scientific", 0.00001, "1E-5"},
        {"negative small scientific", -0.00001, "-1E-5"},
        {"largest fixed", 999999999999999, "999999999999999"},
        {"rounds up into scientific", 999999999999999.9, "1E15"},
        {"first scientific", 1E15, "1E15"},
        {"decimal value", 123456.789, "123456.789"},
        {"third", 1.0 / 3, "0.333333333333333"},
        {"two thirds", 2.0 / 3, "0.666666666666667"},
        {"fifteen digits in scientific", 123456789012345678901.0, "1.23456789012346E20"},
        {"sum with binary error", 0.1 + 0.2, "0.3"},
        {"exact half rounds away from zero", 100000000000000.5, "100000000000001"},
        {"exact half in scientific", 1000000000000005, "1.00000000000001E15"},
        {"negative exact half", -100000000000000.5, "-100000000000001"},
        {"large exponent", 1E100, "1E100"},
        {"largest double", DBL_MAX, "1.79769313486232E308"},
        {"smallest subnormal", 4.9406564584124654E-324, "4.94065645841247E-324"},
        {"zero", 0.0, "0"},
        {"negative zero", -0.0, "0"},
        {"infinity", inf, "INF"},
        {"negative infinity", -inf, "-INF"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.expected, FloatToStr(row.value, '.'));
    }
}

TEST(FloatToStr, WritesTheSeparatorOfTheMomentOfTheCall)
{
    EXPECT_EQ("123,456", FloatToStr(123.456, ','));
    // The separator applies to the scientific form too, not only to the fixed one.
    EXPECT_EQ("1,5E-7", FloatToStr(1.5E-7, ','));

    TFormatSettingsGuard guard;
    FormatSettings().DecimalSeparator = ',';
    EXPECT_EQ("36,6", FloatToStr(36.6));
    FormatSettings().DecimalSeparator = '.';
    EXPECT_EQ("36.6", FloatToStr(36.6));
}

TEST(FloatToStr, ReadsBackThroughTheParser)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (int i = 0; i < 20000; ++i) {
        // The magnitude stays below 10 * 2^300, about 2E91, so the parser cannot overflow on the
        // way back.
        const double v = std::ldexp(mantissa(random), exponent(random));
        const std::string text = FloatToStr(v, '.');
        const std::optional<double> back = TextToFloat(text, '.');
        ASSERT_TRUE(back.has_value()) << text;
        // Fifteen significant digits keep the value to within half a unit of the fifteenth.
        ASSERT_NEAR(v, *back, std::fabs(v) * 5e-15) << text;
        // A double can hold any decimal of fifteen digits within its normal range, so writing the
        // value read back must give the same text; repeated saving and reading does not drift.
        ASSERT_EQ(text, FloatToStr(*back, '.'));
    }
}
