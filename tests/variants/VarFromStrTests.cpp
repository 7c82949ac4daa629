/*
 * Checks the conversions from text to integer, double and boolean, the text form of a boolean, and
 * the sources of regional settings. The three conversion tests are tables: a row pairs a locale
 * and a text with the expected status and value, and one loop runs the rows. The locale is passed
 * as an argument, so a row reads the same whatever the machine's settings are. The last two tests
 * cover the sources themselves: reading a named locale must leave the process locale as it was,
 * and a scoped override of the user's settings must end with its scope.
 */
#include "VarFromStr.h"
#include "TestSupport.h"

#include <cfloat>
#include <clocale>
#include <cmath>

namespace {

// The decimal separator comes first in each pair and the group separator second. The order decides
// the reading: "1.234" is 1234 with kGerman, where the point groups.
const TVarLocale kPlain{u".", u""};
const TVarLocale kEnglish{u".", u","};
// The group separator is the no-break space U+00A0. The rows below also accept an ordinary space
// in its place, so "1 234 567" reads as 1234567 here, while "12 34" with kPlain is a mismatch.
const TVarLocale kBulgarian{u",", u"\u00A0"};
const TVarLocale kGerman{u",", u"."};

} // namespace

// Fractions are rounded half to even, and the range applies to the rounded number. So
// "-2147483648.5" is Ok, as it rounds to the even -2147483648, while "2147483647.5" rounds to
// 2147483648 and overflows.
TEST(VarI4FromStr, ReadsIntegersWithRegionalSettings)
{
    struct Row {
        const char* name;
        // A reference, so a row must name a locale that outlives the table; the constants above
        // do.
        const TVarLocale& locale;
        std::u16string text;
        TVarStatus status;
        std::int32_t value;
    };
    // The two failures differ in kind. Text that is not a number in the locale gives TypeMismatch,
    // and a well-formed number that does not fit gives Overflow: "1E10" overflows, but "1E0003" is
    // a mismatch because of its four exponent digits, although its value would fit. Groups after
    // the first need exactly three digits and the first at most three, so "12,34" and "1234,567"
    // are both refused.
    const Row rows[] = {
        {"plain", kPlain, u"12", TVarStatus::Ok, 12},
        {"blanks around", kPlain, u" \t12\r\n ", TVarStatus::Ok, 12},
        {"no-break space around", kPlain, u"\u00A012\u00A0", TVarStatus::Ok, 12},
        {"plus", kPlain, u"+12", TVarStatus::Ok, 12},
        {"minus", kPlain, u"-12", TVarStatus::Ok, -12},
        {"largest", kPlain, u"2147483647", TVarStatus::Ok, 2147483647},
        {"smallest", kPlain, u"-2147483648", TVarStatus::Ok, INT32_MIN},
        {"half to even, down", kPlain, u"2.5", TVarStatus::Ok, 2},
        {"half to even, up", kPlain, u"3.5", TVarStatus::Ok, 4},
        {"negative half", kPlain, u"-2.5", TVarStatus::Ok, -2},
        {"above half", kPlain, u"2.5000001", TVarStatus::Ok, 3},
        {"half of zero", kPlain, u"0.5", TVarStatus::Ok, 0},
        {"below one tenth", kPlain, u"0.05", TVarStatus::Ok, 0},
        {"fraction only", kPlain, u".7", TVarStatus::Ok, 1},
        {"digit and separator", kPlain, u"7.", TVarStatus::Ok, 7},
        {"exponent", kPlain, u"1E3", TVarStatus::Ok, 1000},
        {"negative exponent", kPlain, u"15e-1", TVarStatus::Ok, 2},
        {"smallest with a fraction", kPlain, u"-2147483648.5", TVarStatus::Ok, INT32_MIN},
        {"leading zeros", kPlain, u"000000000000042", TVarStatus::Ok, 42},
        {"one above largest", kPlain, u"2147483648", TVarStatus::Overflow, 0},
        {"one below smallest", kPlain, u"-2147483649", TVarStatus::Overflow, 0},
        {"rounds past largest", kPlain, u"2147483647.5", TVarStatus::Overflow, 0},
        {"exponent past the range", kPlain, u"1E10", TVarStatus::Overflow, 0},
        {"many digits", kPlain, u"99999999999999999999", TVarStatus::Overflow, 0},
        {"grouped", kEnglish, u"1,234,567", TVarStatus::Ok, 1234567},
        {"grouped with fraction", kEnglish, u"1,234.5", TVarStatus::Ok, 1234},
        {"group of two", kEnglish, u"12,34", TVarStatus::TypeMismatch, 0},
        {"group of four", kEnglish, u"1,2345", TVarStatus::TypeMismatch, 0},
        {"first group too long", kEnglish, u"1234,567", TVarStatus::TypeMismatch, 0},
        {"separator first", kEnglish, u",123", TVarStatus::TypeMismatch, 0},
        {"separator last", kEnglish, u"1,", TVarStatus::TypeMismatch, 0},
        {"no grouping in the locale", kPlain, u"1,234", TVarStatus::TypeMismatch, 0},
        {"no-break space groups", kBulgarian, u"1\u00A0234", TVarStatus::Ok, 1234},
        {"plain space for a no-break one", kBulgarian, u"1 234 567", TVarStatus::Ok, 1234567},
        {"comma decimal", kBulgarian, u"2,5", TVarStatus::Ok, 2},
        {"point in a comma locale", kBulgarian, u"2.5", TVarStatus::TypeMismatch, 0},
        {"point groups", kGerman, u"1.234", TVarStatus::Ok, 1234},
        {"point that cannot group", kGerman, u"36.6", TVarStatus::TypeMismatch, 0},
        {"dollar hexadecimal", kEnglish, u"$1F", TVarStatus::TypeMismatch, 0},
        {"x hexadecimal", kPlain, u"x1F", TVarStatus::TypeMismatch, 0},
        {"0x hexadecimal", kPlain, u"0x1F", TVarStatus::TypeMismatch, 0},
        {"ampersand hexadecimal", kPlain, u"&H1F", TVarStatus::TypeMismatch, 0},
        {"empty", kPlain, u"", TVarStatus::TypeMismatch, 0},
        {"blanks only", kPlain, u"  ", TVarStatus::TypeMismatch, 0},
        {"sign alone", kPlain, u"-", TVarStatus::TypeMismatch, 0},
        {"separator alone", kPlain, u".", TVarStatus::TypeMismatch, 0},
        {"exponent without digits", kPlain, u"5E", TVarStatus::TypeMismatch, 0},
        {"exponent of four digits", kPlain, u"1E0003", TVarStatus::TypeMismatch, 0},
        {"space after sign", kPlain, u"- 5", TVarStatus::TypeMismatch, 0},
        {"space inside", kPlain, u"12 34", TVarStatus::TypeMismatch, 0},
        {"second separator", kPlain, u"1.5.5", TVarStatus::TypeMismatch, 0},
        {"word", kPlain, u"twelve", TVarStatus::TypeMismatch, 0},
        {"question mark of the code page", kPlain, u"1?2", TVarStatus::TypeMismatch, 0},
    };
    for (const Row& row : rows) {
        // The assertions below serve the whole table, so a failure is told apart by this name.
        SCOPED_TRACE(row.name);
        const TVarResult<std::int32_t> r = VarI4FromStr(row.text, row.locale);
        EXPECT_EQ(row.status, r.Status);
        // The 0 in a failing row only fills the field; the value of a failed conversion is not
        // compared here.
        if (row.status == TVarStatus::Ok) {
            EXPECT_EQ(row.value, r.Value);
        }
    }
}

// The two ends of the double range are treated differently: a number too small, such as "1E-400",
// is Ok and reads as 0, while one too large, such as "1E309", is an Overflow.
TEST(VarR8FromStr, ReadsDoublesWithRegionalSettings)
{
    struct Row {
        const char* name;
        const TVarLocale& locale;
        std::u16string text;
        TVarStatus status;
        double value;
    };
    // The 400 nines overflow by their digits alone, without an exponent. With kGerman "1.234,5"
    // has a proper group of three, but in "36.6" a single digit follows the point, so the text is
    // refused and not read as 366.
    const Row rows[] = {
        {"plain", kPlain, u"36.6", TVarStatus::Ok, 36.6},
        {"nearest double", kPlain, u"0.1", TVarStatus::Ok, 0.1},
        {"blanks and sign", kPlain, u" -1.5E-3 ", TVarStatus::Ok, -0.0015},
        {"integer", kPlain, u"12", TVarStatus::Ok, 12},
        {"fraction only", kPlain, u".25", TVarStatus::Ok, 0.25},
        {"grouped", kEnglish, u"1,234.5", TVarStatus::Ok, 1234.5},
        {"comma decimal", kBulgarian, u"36,6", TVarStatus::Ok, 36.6},
        {"comma decimal, grouped", kBulgarian, u"1 234,5", TVarStatus::Ok, 1234.5},
        {"comma decimal, point groups", kGerman, u"1.234,5", TVarStatus::Ok, 1234.5},
        {"largest exponent", kPlain, u"1E308", TVarStatus::Ok, 1E308},
        {"largest double", kPlain, u"1.7976931348623157E308", TVarStatus::Ok, DBL_MAX},
        {"subnormal", kPlain, u"1E-320", TVarStatus::Ok, 1E-320},
        {"below the double range", kPlain, u"1E-400", TVarStatus::Ok, 0},
        {"beyond the double range", kPlain, u"1E309", TVarStatus::Overflow, 0},
        {"just beyond the largest", kPlain, u"1.8E308", TVarStatus::Overflow, 0},
        {"negative beyond", kPlain, u"-1E400", TVarStatus::Overflow, 0},
        {"many digits beyond", kPlain, std::u16string(400, u'9'), TVarStatus::Overflow, 0},
        {"exponent of four digits", kPlain, u"1E5000", TVarStatus::TypeMismatch, 0},
        {"point in a comma locale", kBulgarian, u"36.6", TVarStatus::TypeMismatch, 0},
        {"point that cannot group", kGerman, u"36.6", TVarStatus::TypeMismatch, 0},
        {"infinity word", kPlain, u"INF", TVarStatus::TypeMismatch, 0},
        {"infinity spelt out", kPlain, u"Infinity", TVarStatus::TypeMismatch, 0},
        {"not a number", kPlain, u"NAN", TVarStatus::TypeMismatch, 0},
        {"separator alone", kPlain, u".", TVarStatus::TypeMismatch, 0},
        {"exponent without digits", kPlain, u"5E", TVarStatus::TypeMismatch, 0},
        {"second separator", kPlain, u"1.5.5", TVarStatus::TypeMismatch, 0},
        {"hexadecimal", kPlain, u"0x1A", TVarStatus::TypeMismatch, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TVarResult<double> r = VarR8FromStr(row.text, row.locale);
        EXPECT_EQ(row.status, r.Status);
        if (row.status == TVarStatus::Ok) {
            // An exact comparison: the text must give the same double as the literal in the row,
            // so "0.1" has to become the double nearest to 0.1, not a neighbour.
            EXPECT_EQ(row.value, r.Value);
        }
        // This runs for failing rows too. A text such as "1E309" must not leave an infinity in
        // Value along with its Overflow status.
        EXPECT_TRUE(std::isfinite(r.Value));
    }
}

// The words match whole and in any letter case; other text is read as a number and compared with
// zero, without rounding to an integer first. So "0.4" is true, though as an integer it would
// round to 0. A number beyond the double range passes its Overflow on.
TEST(VarBoolFromStr, ReadsWordsAndNumbers)
{
    struct Row {
        const char* name;
        const TVarLocale& locale;
        std::u16string text;
        TVarStatus status;
        bool value;
    };
    const Row rows[] = {
        {"True", kPlain, u"True", TVarStatus::Ok, true},
        {"upper case", kPlain, u"TRUE", TVarStatus::Ok, true},
        {"mixed case false", kPlain, u"FaLsE", TVarStatus::Ok, false},
        {"blanks around", kPlain, u" false\t", TVarStatus::Ok, false},
        {"one", kPlain, u"1", TVarStatus::Ok, true},
        {"zero", kPlain, u"0", TVarStatus::Ok, false},
        {"minus one", kPlain, u"-1", TVarStatus::Ok, true},
        {"any other number", kPlain, u"2", TVarStatus::Ok, true},
        {"a fraction is not zero", kPlain, u"0.4", TVarStatus::Ok, true},
        {"zero with fraction digits", kPlain, u"0.000", TVarStatus::Ok, false},
        {"regional decimal", kBulgarian, u"0,5", TVarStatus::Ok, true},
        {"number out of range", kPlain, u"1E400", TVarStatus::Overflow, false},
        {"prefix of a word", kPlain, u"Tru", TVarStatus::TypeMismatch, false},
        {"letter", kPlain, u"Y", TVarStatus::TypeMismatch, false},
        {"other language", kPlain, u"Да", TVarStatus::TypeMismatch, false},
        {"two words", kPlain, u"True True", TVarStatus::TypeMismatch, false},
        {"empty", kPlain, u"", TVarStatus::TypeMismatch, false},
        {"hexadecimal", kPlain, u"$1", TVarStatus::TypeMismatch, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TVarResult<bool> r = VarBoolFromStr(row.text, row.locale);
        EXPECT_EQ(row.status, r.Status);
        // Compared for failing rows as well, unlike in the number tests: a failed conversion must
        // leave false.
        EXPECT_EQ(row.value, r.Value);
    }
}

TEST(VarBstrFromBool, WritesWhatVarBoolFromStrReads)
{
    EXPECT_EQ(u"True", VarBstrFromBool(true));
    EXPECT_EQ(u"False", VarBstrFromBool(false));
    for (bool b : {true, false}) {
        // The words are written without a locale, so they must read back under one with other
        // separators too.
        const TVarResult<bool> r = VarBoolFromStr(VarBstrFromBool(b), kGerman);
        EXPECT_TRUE(r.Ok());
        EXPECT_EQ(b, r.Value);
    }
}

TEST(VarLocaleOf, ReadsTheLocaleWithoutChangingTheProcess)
{
    const TVarLocale c = VarLocaleOf("C");
    EXPECT_EQ(u".", c.DecimalSeparator);
    EXPECT_EQ(u"", c.GroupSeparator);

    // A name for which no locale is expected to exist gives the same separators as "C", not an
    // error.
    const TVarLocale missing = VarLocaleOf("xx_NOWHERE.UTF-8");
    EXPECT_EQ(u".", missing.DecimalSeparator);
    EXPECT_EQ(u"", missing.GroupSeparator);

    // With a null pointer setlocale only queries. A program starts in the "C" locale, so another
    // answer here would mean that something had switched the process and not put it back.
    EXPECT_STREQ("C", setlocale(LC_ALL, nullptr));
}

TEST(UserDefaultLocale, GuardPutsTheSettingsBack)
{
    // A copy, which keeps the machine's own settings for the comparison after the guard has gone.
    const TVarLocale before = UserDefaultLocale();
    {
        // The inner braces end the guard's life before the last two checks, which then see what
        // its destructor restored.
        TUserDefaultLocaleGuard guard(kGerman);
        EXPECT_EQ(u",", UserDefaultLocale().DecimalSeparator);
        EXPECT_EQ(u".", UserDefaultLocale().GroupSeparator);
    }
    EXPECT_EQ(before.DecimalSeparator, UserDefaultLocale().DecimalSeparator);
    EXPECT_EQ(before.GroupSeparator, UserDefaultLocale().GroupSeparator);
}
