/*
 * Runs ParseSqlParams over a table of statements and compares both of its results: the text with ?
 * in place of the placeholders, and the names in the order they were met. SameName is then checked
 * on pairs that differ in case, in length or in the last character.
 */
#include "SqlParams.h"

#include <gtest/gtest.h>

TEST(SqlParams, TurnsPlaceholdersIntoMarkersAndRemembersEachPlace)
{
    struct TRow {
        const char* name;
        std::string sql;
        std::string text;
        // Holds one entry per marker, in marker order, so the n-th name belongs to the n-th ?. A
        // repeated name is therefore listed twice: "a= :P3 or b= :P3" gives two markers and {P3,
        // P3}.
        std::vector<std::string> names;
    };
    // A :YES after a literal, quoted name or comment shows that scanning resumes once that part
    // has ended.
    const TRow rows[] = {
        {"no placeholder", "select 1 from rdb$database", "select 1 from rdb$database", {}},
        {"one", "select ID from doctor where UIN= :PARAM1", "select ID from doctor where UIN= ?", {"PARAM1"}},
        {"same name twice keeps both places", "a= :P3 or b= :P3", "a= ? or b= ?", {"P3", "P3"}},
        {"ends the name at a non-name character", "(x=:A1)\r\n,:b_2$,", "(x=?)\r\n,?,", {"A1", "b_2$"}},
        {"at the very end", "x=:LAST", "x=?", {"LAST"}},
        {"inside a string literal", "x=':NOT' and y=:YES", "x=':NOT' and y=?", {"YES"}},
        {"doubled quote inside a literal", "x='it''s :NOT' and y=:YES", "x='it''s :NOT' and y=?", {"YES"}},
        {"inside a quoted name", "select \":NOT\" from t where a=:YES", "select \":NOT\" from t where a=?", {"YES"}},
        {"line comment", "-- :NOT\r\nx=:YES", "-- :NOT\r\nx=?", {"YES"}},
        {"block comment", "/* :NOT\r\n :NOT */ x=:YES", "/* :NOT\r\n :NOT */ x=?", {"YES"}},
        {"a lone colon or one before a blank", "x = : y and z=:", "x = : y and z=:", {}},
        {"unclosed literal swallows the rest", "x=':NOT", "x=':NOT", {}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const TParsedSql parsed = ParseSqlParams(row.sql);
        EXPECT_EQ(row.text, parsed.Text);
        EXPECT_EQ(row.names, parsed.Names);
    }
}

TEST(SqlParams, NamesMatchIgnoringAsciiCase)
{
    EXPECT_TRUE(SameName("pregled_id", "PREGLED_ID"));
    EXPECT_TRUE(SameName("MdiNonHdl73", "MDINONHDL73"));
    // PARAM10 begins with PARAM1, so a comparison that stopped at the shorter length would wrongly
    // accept this pair.
    EXPECT_FALSE(SameName("PARAM1", "PARAM10"));
    EXPECT_FALSE(SameName("PARAM1", "PARAM2"));
}
