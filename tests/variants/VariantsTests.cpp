/*
 * Checks the rules that turn a nullable text into an integer, double or boolean, or raise an
 * exception. A text is first read with the user's regional settings; if that fails, integers and
 * doubles get a second try with the runtime's parser, which has its own decimal separator, while
 * booleans do not. When no stage can read the text, the first stage's failure chooses the
 * exception. Both sets of separators are global state, so the fixture pins them before a test and
 * the tests that need others change them on top. The functions that write text are checked last,
 * by their output and by reading it back.
 */
#include "Variants.h"
#include "CodePage.h"
#include "FormatSettings.h"
#include "TestSupport.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Exception class names, given to EXPECT_THROW_MSG as text. The first is for text that cannot be
// read as the type, the second for a number that does not fit it.
const char* const kCast = "EVariantTypeCastError";
const char* const kOverflow = "EVariantOverflowError";

// A row expects either a value or an exception of the given class and message.
template <typename T>
struct TRuleRow {
    const char* name;
    // std::nullopt here is the null value, which the messages report as type (Null) and not as
    // (String).
    TNodeValue text;
    // Failing rows write {} here, which leaves the optional empty.
    std::optional<T> expected;
    // This and the message stay null in a row that expects a value, where they are not used.
    const char* className = nullptr;
    const char* message = nullptr;
};

// Callers name T themselves, since it cannot be deduced from a braced list of rows; Rule comes
// from the function passed.
template <typename T, typename Rule>
void CheckRows(const std::vector<TRuleRow<T>>& rows, Rule rule)
{
    for (const TRuleRow<T>& row : rows) {
        SCOPED_TRACE(row.name);
        // Asks whether a value is present, not whether it is true, so a row expecting 0 or false
        // still goes to the comparison.
        if (row.expected) {
            EXPECT_EQ(*row.expected, rule(row.text));
        } else {
            EXPECT_THROW_MSG(rule(row.text), row.className, row.message);
        }
    }
}

// The user's regional settings and the runtime's separator pinned for the test, whatever the
// machine's locale.
class VariantRules : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so the guard m_formats is already in place
    // when the separator changes.
    VariantRules() { FormatSettings().DecimalSeparator = '.'; }

    // googletest builds a new fixture object for each test, so the pinned settings are set afresh
    // every time and undone when the object is destroyed.
    TUserDefaultLocaleGuard m_locale{TVarLocale{u".", u","}};
    TFormatSettingsGuard m_formats;
};

} // namespace

// "$1F" shows both stages: the first refuses it as no number, then the runtime parser reads 31.
// Hexadecimal is taken as a 32-bit pattern, so "$FFFFFFFF" is -1 and "$100000000", which needs 33
// bits, fails. Blanks at the end are accepted by the first stage only: " 12 " is read, "$1F " is
// not. "2147483648" fails in both stages, and the first one's overflow picks the exception.
TEST_F(VariantRules, IntegerRuleTriesTheRuntimeParserSecond)
{
    CheckRows<std::int32_t>(
        {
            {"missing or empty", std::nullopt, {}, kCast, "Could not convert variant of type (Null) into type (Integer)"},
            {"largest", u"2147483647", 2147483647},
            {"smallest", u"-2147483648", INT32_MIN},
            {"blanks around", u" 12 ", 12},
            {"grouped", u"1,234", 1234},
            {"rounded half to even", u"2.5", 2},
            {"exponent", u"1.5E3", 1500},
            {"dollar hexadecimal", u"$1F", 31},
            {"x hexadecimal", u"x1F", 31},
            {"hexadecimal pattern", u"$FFFFFFFF", -1},
            {"hexadecimal largest", u"0x7FFFFFFF", 2147483647},
            {"hexadecimal then space", u"$1F ", {}, kCast, "Could not convert variant of type (String) into type (Integer)"},
            {"sign before prefix", u"-$1F", {}, kCast, "Could not convert variant of type (String) into type (Integer)"},
            {"hexadecimal too wide", u"$100000000", {}, kCast,
             "Could not convert variant of type (String) into type (Integer)"},
            {"one above largest", u"2147483648", {}, kOverflow,
             "Overflow while converting variant of type (String) into type (Integer)"},
            {"one below smallest", u"-2147483649", {}, kOverflow,
             "Overflow while converting variant of type (String) into type (Integer)"},
            {"exponent past the range", u"1E10", {}, kOverflow,
             "Overflow while converting variant of type (String) into type (Integer)"},
            {"word", u"twelve", {}, kCast, "Could not convert variant of type (String) into type (Integer)"},
            {"blank only", u" ", {}, kCast, "Could not convert variant of type (String) into type (Integer)"},
            {"Cyrillic", u"дванадесет", {}, kCast, "Could not convert variant of type (String) into type (Integer)"},
        },
        VarToInteger);
}

// The runtime parser is more lenient in places: ".", "5E" and "1E0005" are mismatches in the first
// stage, yet they come out as 0, 5 and 100000. It does not take group separators, so "1,000E400"
// fails there too and the first stage's overflow is what gets reported.
TEST_F(VariantRules, DoubleRuleTriesTheRuntimeParserSecond)
{
    CheckRows<double>(
        {
            {"missing or empty", std::nullopt, {}, kCast, "Could not convert variant of type (Null) into type (Double)"},
            {"plain", u"36.6", 36.6},
            {"grouped", u"1,234.5", 1234.5},
            {"blanks around", u"\t0.5\t", 0.5},
            {"separator alone", u".", 0},
            {"exponent without digits", u"5E", 5},
            {"exponent of four digits", u"1E0005", 1E5},
            {"largest double", u"1.7976931348623157E308", DBL_MAX},
            {"below the double range", u"1E-400", 0},
            {"second separator", u"1.5.5", {}, kCast, "Could not convert variant of type (String) into type (Double)"},
            {"exponent digit left over", u"1E5000", {}, kCast,
             "Could not convert variant of type (String) into type (Double)"},
            {"negative exponent digit left over", u"1E-5000", {}, kCast,
             "Could not convert variant of type (String) into type (Double)"},
            {"zero with an exponent digit left over", u"0E5000", {}, kCast,
             "Could not convert variant of type (String) into type (Double)"},
            {"beyond the double range, with a group separator", u"1,000E400", {}, kOverflow,
             "Overflow while converting variant of type (String) into type (Double)"},
            {"infinity word", u"INF", {}, kCast, "Could not convert variant of type (String) into type (Double)"},
            {"not a number", u"NAN", {}, kCast, "Could not convert variant of type (String) into type (Double)"},
            {"hexadecimal", u"$1F", {}, kCast, "Could not convert variant of type (String) into type (Double)"},
        },
        VarToDouble);
}

// The exception is then the runtime's own EOverflow and not the variant class in kOverflow. The
// difference is whether the second parser can read the text: "1E400" ends here, "1,000E400" in the
// table above does not.
TEST_F(VariantRules, DoubleRuleRaisesOverflowWhenTheRuntimeParserReadsBeyondTheRange)
{
    // The first stage reports an overflow, the runtime parser reads the value and its
    // rounding to double overflows.
    for (const char16_t* text : {u"1E500", u"1E400", u"-1E309", u"1E0999"}) {
        SCOPED_TRACE(WideToUtf8(text));
        EXPECT_THROW_MSG(VarToDouble(TNodeValue(text)), "EOverflow", "Floating point overflow");
    }
}

TEST_F(VariantRules, DoubleRuleUsesTheRuntimeSeparatorSecond)
{
    // Lies over the fixture's guard and changes the user's settings only. The runtime's separator
    // is still ".", so the two stages now accept different decimals.
    TUserDefaultLocaleGuard bulgarian(TVarLocale{u",", u"\u00A0"});
    EXPECT_EQ(36.6, VarToDouble(u"36,6"));                       // the user's settings
    EXPECT_EQ(36.6, VarToDouble(u"36.6"));                       // the runtime's "."
    EXPECT_EQ(1234.5, VarToDouble(u"1\u00A0234,5"));            // a no-break space survives code page 1251
    EXPECT_THROW_MSG(VarToDouble(u"1\u202F234,5"), kCast,        // a narrow one becomes "?"
                     "Could not convert variant of type (String) into type (Double)");

    // From here the roles are swapped: the comma belongs to the runtime and the point to the
    // user's settings.
    FormatSettings().DecimalSeparator = ',';
    // Made while the guard above is still alive; the two are destroyed in reverse order at the end
    // of the test, so each puts back what it replaced.
    TUserDefaultLocaleGuard plain(TVarLocale{u".", u""});
    EXPECT_EQ(36.6, VarToDouble(u"36,6")); // the runtime's "," as it is before a database is opened
    EXPECT_THROW_MSG(VarToDouble(u"36;6"), kCast, "Could not convert variant of type (String) into type (Double)");
}

TEST_F(VariantRules, DoubleRuleKeepsWhatTheUserSettingsRead)
{
    // A "." that groups in threes is read as a group separator by the first stage, and that
    // stage's value stands.
    TUserDefaultLocaleGuard german(TVarLocale{u",", u"."});
    EXPECT_EQ(1234, VarToDouble(u"1.234"));
    // One digit after the point cannot be a group, so the first stage refuses the text and the
    // runtime parser, with its ".", reads it as a decimal.
    EXPECT_EQ(36.6, VarToDouble(u"36.6"));
}

// "$1" is the telling row: VarToInteger reads such text in its second stage, but here the first
// stage's mismatch is final. "1,000" is true because the user's settings pinned by the fixture
// group with a comma.
TEST_F(VariantRules, BooleanRuleHasNoSecondStage)
{
    CheckRows<bool>(
        {
            {"missing or empty", std::nullopt, {}, kCast, "Could not convert variant of type (Null) into type (Boolean)"},
            {"True", u"True", true},
            {"False", u"False", false},
            {"any letter case", u"tRUE", true},
            {"zero", u"0", false},
            {"minus one", u"-1", true},
            {"any other number", u"7", true},
            {"grouped number", u"1,000", true},
            {"hexadecimal the integer parser reads", u"$1", {}, kCast,
             "Could not convert variant of type (String) into type (Boolean)"},
            {"letter", u"Y", {}, kCast, "Could not convert variant of type (String) into type (Boolean)"},
            {"Cyrillic", u"Да", {}, kCast, "Could not convert variant of type (String) into type (Boolean)"},
            {"number out of range", u"1E400", {}, kOverflow,
             "Overflow while converting variant of type (String) into type (Boolean)"},
        },
        VarToBoolean);
}

// The status picks the class and the wording, and the type argument fills in the target's name.
TEST(VariantErrors, ChosenByTheFirstStageFailure)
{
    EXPECT_THROW_MSG(RaiseStringConversionError(TVarStatus::TypeMismatch, kVarTypeInteger), kCast,
                     "Could not convert variant of type (String) into type (Integer)");
    EXPECT_THROW_MSG(RaiseStringConversionError(TVarStatus::Overflow, kVarTypeDouble), kOverflow,
                     "Overflow while converting variant of type (String) into type (Double)");
    // Other gets the general class itself, not one of the two narrower ones.
    EXPECT_THROW_MSG(RaiseStringConversionError(TVarStatus::Other, kVarTypeBoolean), "EVariantError",
                     "Unexpected error while converting variant of type (String) into type (Boolean)");
    // Every one is a variant error, as a handler catching that class expects.
    EXPECT_THROW(RaiseStringConversionError(TVarStatus::Overflow, kVarTypeInteger), EVariantError);
}

TEST_F(VariantRules, TextFormsReadBack)
{
    struct Row {
        const char* name;
        std::int32_t value;
        const char16_t* text;
    };
    // The smallest value is the hard one to read back: its digits, 2147483648, exceed the largest
    // integer, so the sign has to count in the range check.
    const Row integers[] = {
        {"negative", -5, u"-5"}, {"zero", 0, u"0"}, {"largest", 2147483647, u"2147483647"},
        {"smallest", INT32_MIN, u"-2147483648"},
    };
    for (const Row& row : integers) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.text, IntegerToText(row.value));
        EXPECT_EQ(row.value, VarToInteger(IntegerToText(row.value)));
    }

    for (bool b : {true, false})
        EXPECT_EQ(b, VarToBoolean(BooleanToText(b)));
    EXPECT_EQ(u"True", BooleanToText(true));
    EXPECT_EQ(u"False", BooleanToText(false));

    // Very small and very large values switch to an exponent, as 0.00001 and 1E15 do, while
    // 123456.789 stays plain. A third is cut to 15 digits, so not every double survives the trip
    // through text; 36.6 does.
    EXPECT_EQ(u"1E-5", DoubleToText(0.00001));
    EXPECT_EQ(u"1E15", DoubleToText(1E15));
    EXPECT_EQ(u"123456.789", DoubleToText(123456.789));
    EXPECT_EQ(u"0.333333333333333", DoubleToText(1.0 / 3));
    // Infinity can be written but not read back: the double table above refuses "INF".
    EXPECT_EQ(u"INF", DoubleToText(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(36.6, VarToDouble(DoubleToText(36.6)));

    // Only the runtime's separator changes, and the output follows it; the user's settings still
    // have a point.
    FormatSettings().DecimalSeparator = ',';
    EXPECT_EQ(u"5,4", DoubleToText(5.4));
}
