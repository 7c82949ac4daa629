/*
 * Checks small independent helpers: integers and dates from their parts or text, file paths,
 * conversions between UTF-16, UTF-8 and the ANSI code page, the time stamp of log lines and the
 * settings taken from a locale. Most tests run a table whose row name is put into the failure
 * trace. Bad input shows up in different ways: an empty optional from TryStrToInt, EConvertError
 * from StrToInt and EncodeDate, and a replacement character from the text conversions.
 */
#include "CodePage.h"
#include "DateUtils.h"
#include "FileUtils.h"
#include "FormatSettings.h"
#include "StrToInt.h"
#include "TestSupport.h"

#include <optional>

TEST(StrToInt, FollowsTheRuntimeGrammar)
{
    struct Row {
        const char* name;
        const char* text;
        std::optional<std::int32_t> expected;
    };
    // Decimal text must fit the signed 32-bit range, but hexadecimal text is taken as a 32-bit
    // pattern: $FFFFFFFF is -1, and only a ninth significant digit, as in $100000000, is too wide.
    // 0x7E1 is 7 * 256 + 14 * 16 + 1 = 2017. Spaces are accepted in front only, unlike in
    // TextToFloat, which takes them on both sides.
    const Row rows[] = {
        {"plain", "12", 12},
        {"leading zeros", "0005", 5},
        {"leading spaces", "   7", 7},
        {"plus", "+5", 5},
        {"minus", "-1", -1},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", INT32_MIN},
        {"one above largest", "2147483648", std::nullopt},
        {"one below smallest", "-2147483649", std::nullopt},
        {"dollar hex", "$1F", 31},
        {"x hex", "x1F", 31},
        {"X hex", "X1f", 31},
        {"0x hex", "0x7E1", 2017},
        {"0X hex", "0XC", 12},
        {"hex pattern -1", "$FFFFFFFF", -1},
        {"hex largest positive", "$7FFFFFFF", 2147483647},
        {"hex too wide", "$100000000", std::nullopt},
        {"lone prefix", "0x", std::nullopt},
        {"lone dollar", "$", std::nullopt},
        {"sign before prefix", "-$1", std::nullopt},
        {"lone sign", "-", std::nullopt},
        {"sign then space", "- 1", std::nullopt},
        {"trailing space", "12 ", std::nullopt},
        {"tab is no space", "\t12", std::nullopt},
        {"empty", "", std::nullopt},
        {"spaces only", "  ", std::nullopt},
        {"letters after digits", "1a", std::nullopt},
        {"bad hex digit", "$1G", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.expected, TryStrToInt(row.text));
    }
    // The raising variant quotes the text unchanged, leading space included.
    EXPECT_THROW_MSG(StrToInt(" 1a"), "EConvertError", "' 1a' is not a valid integer value");
}

TEST(EncodeDate, AcceptsOnlyGregorianDates)
{
    struct Row {
        const char* name;
        std::uint16_t y, m, d;
        bool valid;
    };
    // The century years show both halves of the rule: 1900 is divisible by 100 but not by 400 and
    // has no February 29, while 2000 has one. Years run from 1 to 9999, although the 16-bit field
    // could hold more.
    const Row rows[] = {
        {"first", 1, 1, 1, true},          {"last", 9999, 12, 31, true},
        {"leap by 4", 2016, 2, 29, true},  {"leap by 400", 2000, 2, 29, true},
        {"no leap", 2017, 2, 29, false},   {"no leap by 100", 1900, 2, 29, false},
        {"April 31", 2017, 4, 31, false},  {"month 0", 2017, 0, 10, false},
        {"month 13", 2017, 13, 1, false},  {"year 0", 0, 1, 1, false},
        {"year 10000", 10000, 1, 1, false}, {"day 0", 2017, 1, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.valid)
            EXPECT_EQ((TDate{row.y, row.m, row.d}), EncodeDate(row.y, row.m, row.d));
        else
            EXPECT_THROW_MSG(EncodeDate(row.y, row.m, row.d), "EConvertError", "Invalid argument to date encode");
    }
}

TEST(ChangeFileExt, ReplacesOnlyTheLastExtensionOfTheFileName)
{
    struct Row {
        const char* name;
        const char* path;
        const char* expected;
    };
    // Only a dot after the last slash starts an extension; otherwise "/opt/app.v2/Dornesta" would
    // turn into "/opt/app.log". Where there is none, the new one is appended.
    const Row rows[] = {
        {"plain", "/opt/app/Dornesta.exe", "/opt/app/Dornesta.log"},
        {"several dots", "/opt/app/import.tool.exe", "/opt/app/import.tool.log"},
        {"no extension", "/opt/app/Dornesta", "/opt/app/Dornesta.log"},
        {"dot in a folder", "/opt/app.v2/Dornesta", "/opt/app.v2/Dornesta.log"},
        {"no folder", "Dornesta.bin", "Dornesta.log"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.expected, ChangeFileExt(row.path, ".log"));
    }
    // The folder keeps its closing slash, so folder and file name joined give the full path again.
    EXPECT_EQ("/opt/app/", ExtractFilePath("/opt/app/x.log"));
    EXPECT_EQ("x.log", ExtractFileName("/opt/app/x.log"));
    // The path depends on where the test program lies, so no fixed value can be expected.
    EXPECT_FALSE(ProgramFilePath().empty());
}

TEST(CodePage, RoundTripsCyrillicAndMarksWhatItLacks)
{
    const std::u16string text = u"Начало на лог Ёё №";
    const std::string ansi = WideToAnsi(text);
    // One byte for each character, as in Windows-1251. The last three, \xA8, \xB8 and \xB9, matter
    // because Ё, ё and № lie outside the unbroken run from А to я at 0xC0 to 0xFF.
    EXPECT_EQ("\xCD\xE0\xF7\xE0\xEB\xEE \xED\xE0 \xEB\xEE\xE3 \xA8\xB8 \xB9", ansi);
    EXPECT_EQ(text, AnsiToWide(ansi));
    // Greek and an emoji (a surrogate pair) are not in the code page: one "?" each.
    EXPECT_EQ("a?b?", WideToAnsi(u"a\u03A9b\U0001F600"));
    EXPECT_EQ(u"Иванов \U0001F600", Utf8ToWide(WideToUtf8(u"Иванов \U0001F600")));
    // 0xC3 opens a two-byte sequence, but "b" cannot continue it, so the lone byte becomes U+FFFD
    // and "b" is kept. The literal is split because "\xC3b" would be read as one longer
    // hexadecimal escape.
    EXPECT_EQ(u"a\uFFFDb", Utf8ToWide("a\xC3" "b"));
}

TEST(LogTimeStamp, IsDayMonthYearHourMinuteWithTheTimeSeparator)
{
    TFormatSettingsGuard guard;
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so month 0 must come out as "01".
    t.tm_year = 2017 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    // A late second shows that seconds are cut off, not rounded up to 14:08.
    t.tm_sec = 59;
    FormatSettings().TimeSeparator = ':';
    EXPECT_EQ("[05-01-2017 14:07] ", LogTimeStamp(t));
    FormatSettings().TimeSeparator = '.';
    t.tm_hour = 0;
    // The setting changes only the sign between hour and minute; the hyphens of the date stay.
    // Midnight is written with two digits, "00".
    EXPECT_EQ("[05-01-2017 00.07] ", LogTimeStamp(t));
}

TEST(FormatSettings, ComeFromTheLocale)
{
    // The "C" locale exists on every system, so its values can be fixed here without depending on
    // installed locales.
    const TFormatSettings c = FormatSettingsOfLocale("C");
    EXPECT_EQ('.', c.DecimalSeparator);
    EXPECT_EQ(':', c.TimeSeparator);
    EXPECT_EQ("MM/dd/yy", c.ShortDateFormat);
}
