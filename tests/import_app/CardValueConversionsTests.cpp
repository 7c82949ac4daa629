/*
 * Checks HandMadeDate from both sides, dates it must read and texts it must refuse with an exact
 * message, and then the two letters of Bool2STR. The year is taken from characters 1 to 4, the
 * month from 6 and 7 and the day from 9 and 10, so what stands between the pieces or after the
 * tenth character doesn't matter.
 */
#include "CardValueConversions.h"
#include "TestSupport.h"

TEST(HandMadeDate, ReadsTheDateByCharacterPosition)
{
    struct Row {
        const char* name;
        const char* text;
        TDate expected;
    };
    // The pieces go through an integer conversion that takes leading blanks, a sign and a $ or x
    // prefix for hexadecimal. "$7E1" is 7*256 + 14*16 + 1 = 2017, "$C" is 12, and " 017" is the
    // year 17.
    const Row rows[] = {
        {"plain", "2017-01-05", {2017, 1, 5}},
        {"slashes", "2017/01/05", {2017, 1, 5}},
        {"dots", "2017.01.05", {2017, 1, 5}},
        {"letters as separators", "2017x01x05", {2017, 1, 5}},
        {"time after the tenth", "2017-01-05T10:30:00", {2017, 1, 5}},
        {"last valid", "9999-12-31", {9999, 12, 31}},
        {"first valid", "0001-01-01", {1, 1, 1}},
        {"leap by 4", "2016-02-29", {2016, 2, 29}},
        {"leap by 400", "2000-02-29", {2000, 2, 29}},
        {"year piece with a space", " 017-01-05", {17, 1, 5}},
        {"hexadecimal year", "$7E1-01-05", {2017, 1, 5}},
        {"x hexadecimal year", "x7E1-01-05", {2017, 1, 5}},
        {"spaces inside pieces", "2017- 1- 5", {2017, 1, 5}},
        {"signed day", "2017-01-+5", {2017, 1, 5}},
        {"hex month", "2017-$C-05", {2017, 12, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.expected, HandMadeDate(row.text));
    }
}

TEST(HandMadeDate, ReportsTheFirstBadPieceOrTheDateError)
{
    struct Row {
        const char* name;
        const char* text;
        const char* message;
    };
    const char* kDate = "Invalid argument to date encode";
    // Two kinds of failure are told apart. Pieces that convert but form no date give kDate, as
    // "-1" does for the month; a piece that doesn't convert is quoted in the message, the day
    // being read first. Texts under ten characters give kDate too, even "2017-1-5", whose month
    // piece would be "1-". A trailing blank is refused although a leading one is accepted.
    const Row rows[] = {
        {"no leap", "2017-02-29", kDate},
        {"no leap by 100", "1900-02-29", kDate},
        {"month 0", "2017-00-10", kDate},
        {"month 13", "2017-13-01", kDate},
        {"April 31", "2017-04-31", kDate},
        {"year 0", "0000-01-01", kDate},
        {"nine characters", "2017-01-5", kDate},
        {"short pieces", "2017-1-5", kDate},
        {"compact", "20170105", kDate},
        {"empty", "", kDate},
        {"negative month", "2017--1-05", kDate},
        {"bad day", "2017-01-0a", "'0a' is not a valid integer value"},
        {"day read first", "abcd-ef-gh", "'gh' is not a valid integer value"},
        {"day before month", "2017-1x-ab", "'ab' is not a valid integer value"},
        {"trailing space in day", "2017-1 -5 ", "'5 ' is not a valid integer value"},
        {"bad year", "20a7-01-05", "'20a7' is not a valid integer value"},
        {"lone prefix", "2017-01-0x", "'0x' is not a valid integer value"},
        {"two spaces", "2017-01-  ", "'  ' is not a valid integer value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW_MSG(HandMadeDate(row.text), "EConvertError", row.message);
    }
}

TEST(Bool2STR, IsOneCapitalLetter)
{
    EXPECT_EQ("Y", Bool2STR(true));
    EXPECT_EQ("N", Bool2STR(false));
}
