/*
 * Takes a Tdm through its life against a fresh host database: creation, attaching with
 * GDBOpenDatabase, lookups, the card insert, then closing or shutdown. The queries share one
 * connection and one transaction, so Cards(), which counts through the host, doesn't see an
 * inserted row until that transaction commits. Tests of destruction keep the Tdm in an inner block
 * and look at the log, the recorded dialogs and the committed rows after it. Failures of the log
 * and of the final commit are expected as dialogs, not as exceptions leaving the Tdm.
 */
#include "DataModule.h"
#include "DatabaseOpening.h"
#include "HostFixture.h"
#include "IBErrors.h"

#include "CodePage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

using TDataModule = THostFixture;

// The parameter names the card insert declares, in statement order.
const std::vector<std::string> kCardParams = {
    "pregled_id", "issue_date", "CIGARETESCOUNT71", "sedentarylife02", "prolongedhrt04", "MENARCHE07",
    "PREGNANCY08", "type2diabetes09", "prediabetic10", "dyslipidaemia11", "immunosuppressed15",
    "womencancers18", "benignmammary19", "colorectalcarcinoma21", "celiacdisease25", "dynamismpsa28",
    "ADENOMA61", "POLYP62", "CROHN63", "COLITIS64", "TYPE1DIABETES65", "FRUITSVEGETABLES66",
    "ANTIHIPERTENZIVNI67", "PREGNANCYCHILDBIRTH68", "HPVVAKSINA69", "illnessibs_msb29", "diabetesrelatives31",
    "neocervix32", "relativesbreast33", "neorektosigmoide35", "prostatecarcinoma38",
    "DIABETESRELATIVESSECOND70", "bdheight39", "bdweight40", "bditm41", "bdsystolno42", "bddiastolno43",
    "bdgirtwaist44", "mdildl45", "mdith46", "mditg47", "mdiglucose48", "mdipsa49", "mdihdl50", "nomer",
    "is_printed", "score", "isfull", "FINDRISK", "MDINONHDL73",
};

std::string Upper(std::string s)
{
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Collects the names in parameter order, so one EXPECT_EQ checks count, order and exact spelling
// together.
std::vector<std::string> Names(const TIBQuery& query)
{
    std::vector<std::string> names;
    for (const TParam& p : query.Params())
        names.push_back(p.Name());
    return names;
}

} // namespace

TEST_F(TDataModule, CreationWritesTheStartLineAndConnectsNothing)
{
    {
        // The inner block ends the Tdm's life before the log is read again, because the end line
        // is written by its destruction.
        Tdm dm(dialogs, LogPath());
        ASSERT_NE(nullptr, dm.logMain);
        EXPECT_EQ(LogPath(), dm.logMain->FileName());
        EXPECT_FALSE(dm.dbMain.Connected());
        EXPECT_FALSE(dm.traMain.Active());
        EXPECT_EQ("", dm.dbMain.DatabaseName());
        EXPECT_EQ(3, dm.dbMain.SQLDialect());
        EXPECT_EQ("ZENALIT", dm.UserName);
        EXPECT_EQ("", dm.Password);
        // With these items a reader gets the last committed version of a row even while another
        // transaction is changing it, and a lock conflict fails at once instead of waiting.
        EXPECT_EQ((std::vector<std::string>{"read_committed", "rec_version", "nowait"}), dm.traMain.Params);
        // Closing the last open query commits the transaction. The opening code and its tests
        // depend on this: it is how closing a lookup saves the card rows inserted while it was
        // open.
        EXPECT_EQ(TAutoStopAction::saCommit, dm.traMain.AutoStopAction);
        EXPECT_EQ(TTransactionAction::TACommit, dm.traMain.DefaultAction);
        const std::string log = ReadFileBytes(LogPath());
        // A single line break means that creation wrote the start line and nothing else.
        EXPECT_EQ(1u, std::count(log.begin(), log.end(), '\n'));
        EXPECT_NE(std::string::npos, log.find(LogStartLineText() + "\r\n"));
    }
    const std::string log = ReadFileBytes(LogPath());
    // Compares the tail of the file; the 2 is the CR LF that follows the end line's text.
    EXPECT_EQ(LogEndLineText() + "\r\n", log.substr(log.size() - LogEndLineText().size() - 2));
    EXPECT_TRUE(dialogs.Shown.empty());
}

TEST_F(TDataModule, StatementsAreTheHostsLineForLine)
{
    Tdm dm(dialogs, LogPath());
    EXPECT_EQ((std::vector<std::string>{"select ID from doctor where UIN= :PARAM1"}), dm.qryDoctor.SQL());
    EXPECT_EQ((std::vector<std::string>{"select ID from PACIENT where ", "(EGN= :PARAM1) ", "or", "(EGN= :PARAM2) ",
                                        "or ", "(HEALTH_INSURANCE_NUMBER= :PARAM3)", "or", "(EHIC_NO= :PARAM3)", "or",
                                        "(EHIC_NO= :PARAM4) "}),
              dm.qryPatient.SQL());
    EXPECT_EQ((std::vector<std::string>{"select ID from Pregled where ", "(AMB_LISTN= :PARAM1)", "and",
                                        "(START_DATE = :PARAM2)", "and", "(", "DOCTOR_ID= :PARAM3", "or",
                                        "PACIENT_ID= :PARAM4", ")"}),
              dm.qryAmbList.SQL());
    // PARAM3 stands twice in the patient statement but is listed once, so a single assignment
    // fills both places. This differs from ParseSqlParams, which reports both.
    EXPECT_EQ((std::vector<std::string>{"PARAM1", "PARAM2", "PARAM3", "PARAM4"}), Names(dm.qryPatient));
    // Text() puts CR LF after every line, the last one included.
    EXPECT_EQ("select ID from doctor where UIN= :PARAM1\r\n", dm.qryDoctor.Text());

    // The insert: the table, the 50 columns, then their 50 placeholders, one per line.
    const std::vector<std::string>& lines = dm.qryGeneric.SQL();
    // 106 is 2 lines for the table and opening bracket, 50 columns, 3 lines between the lists, 50
    // placeholders and the closing bracket.
    ASSERT_EQ(106u, lines.size());
    std::vector<std::string> expected = {"INSERT INTO KARTA_PROFILAKTIKA2017", "("};
    // The last column gets no comma, since one before the closing bracket would be a syntax error.
    // The placeholders below follow the same rule.
    for (std::size_t i = 0; i < kCardParams.size(); ++i)
        expected.push_back(Upper(kCardParams[i]) + (i + 1 < kCardParams.size() ? "," : ""));
    expected.insert(expected.end(), {")", "values", "("});
    for (std::size_t i = 0; i < kCardParams.size(); ++i)
        expected.push_back(":" + Upper(kCardParams[i]) + (i + 1 < kCardParams.size() ? "," : ""));
    expected.push_back(")");
    EXPECT_EQ(expected, lines);
    // The statement spells its placeholders in capitals, while the parameters keep the mixed
    // spelling of kCardParams: :PREGLED_ID is served by pregled_id. This comparison is
    // case-sensitive, so names taken from the statement's text would fail it.
    EXPECT_EQ(kCardParams, Names(dm.qryGeneric));
}

TEST_F(TDataModule, TheFourStatementsRunAgainstTheHostTables)
{
    // This patient has an EHIC number and nothing else, so of the four conditions in the patient
    // lookup just (EHIC_NO= :PARAM3) can find it.
    const int byEhic = host.AddPatient("", "", "EHIC-ONLY");
    const int otherDoctor = host.AddDoctor("2222222222");
    const int bySheetPatient = host.AddSheet("000124", {2017, 2, 1}, otherDoctor, byEhic);
    Tdm dm(dialogs, LogPath());
    TSavedDateFormats saved;
    GDBOpenDatabase(dm, cursor, saved, host.Name());

    ASSERT_TRUE(OpenDoctor(dm));
    EXPECT_EQ(doctorId, dm.qryDoctor.FirstColumnAsInteger());

    // The lower-case names reach parameters declared as PARAM1, PARAM2 and PARAM4, so ParamByName
    // must ignore case. The value "none" matches no patient and leaves PARAM3 to decide the
    // result.
    for (const char* name : {"param1", "param2", "param4"})
        dm.qryPatient.ParamByName(name).SetAsString("none");
    dm.qryPatient.ParamByName("param3").SetAsString("EHIC-ONLY");
    dm.qryPatient.Open();
    ASSERT_EQ(1, dm.qryPatient.RecordCount());
    EXPECT_EQ(byEhic, dm.qryPatient.FirstColumnAsInteger());

    // The sheet is found by its number and date and the patient's key, the doctor's not matching.
    dm.qryAmbList.ParamByName("PARAM1").SetAsString("000124");
    dm.qryAmbList.ParamByName("PARAM2").SetAsDateTime({2017, 2, 1});
    dm.qryAmbList.ParamByName("PARAM3").SetAsInteger(doctorId);
    dm.qryAmbList.ParamByName("PARAM4").SetAsInteger(byEhic);
    dm.qryAmbList.Open();
    ASSERT_EQ(1, dm.qryAmbList.RecordCount());
    EXPECT_EQ(bySheetPatient, dm.qryAmbList.FirstColumnAsInteger());

    // Every one of the 50 parameters, in the kind the card row sends it.
    for (const std::string& name : kCardParams)
        dm.qryGeneric.ParamByName(name).SetAsString("Y");
    // From here on the "Y" given to every parameter is replaced where the column takes a key, a
    // date or a number, so these calls must come after the loop. The sheet's key is read from
    // qryAmbList, which therefore has to be still open.
    dm.qryGeneric.ParamByName("pregled_id").SetAsInteger(dm.qryAmbList.FirstColumnAsInteger());
    dm.qryGeneric.ParamByName("issue_date").SetAsDateTime({2017, 2, 1});
    dm.qryGeneric.ParamByName("isfull").SetAsString("N");
    dm.qryGeneric.ParamByName("nomer").SetAsSmallInt(-1);
    dm.qryGeneric.ParamByName("score").SetAsDouble(7);
    dm.qryGeneric.ParamByName("FINDRISK").SetAsInteger(12);
    for (const char* name : {"bdheight39", "bdweight40", "bdsystolno42", "bddiastolno43", "bdgirtwaist44"})
        dm.qryGeneric.ParamByName(name).SetAsInteger(170);
    for (const char* name : {"CIGARETESCOUNT71", "bditm41", "mdildl45", "mdith46", "mditg47", "mdiglucose48",
                             "mdipsa49", "mdihdl50", "MDINONHDL73"})
        dm.qryGeneric.ParamByName(name).SetAsDouble(36.6);
    dm.qryGeneric.ExecSQL();
    // An insert returns no rows, so ExecSQL leaves the query inactive and it doesn't count as an
    // open lookup.
    EXPECT_FALSE(dm.qryGeneric.Active());
    EXPECT_EQ(0, Cards()); // nothing is committed card by card

    // Closing with empty saved formats puts no formats back; the fixture's guard restores them
    // later. The close is here for its commit, without which CardRows would find nothing.
    TSavedDateFormats unused;
    GDBCloseDatabase(dm, cursor, unused);
    const auto rows = host.CardRows();
    ASSERT_EQ(1u, rows.size());
    const THostRow& row = rows[0];
    EXPECT_EQ(std::to_string(bySheetPatient), row.at("PREGLED_ID"));
    EXPECT_EQ("2017-02-01 00:00:00", row.at("ISSUE_DATE"));
    EXPECT_EQ("-1", row.at("NOMER"));
    EXPECT_EQ("7", row.at("SCORE"));
    EXPECT_EQ("12", row.at("FINDRISK"));
    EXPECT_EQ("N", row.at("ISFULL"));
    EXPECT_EQ("Y", row.at("IS_PRINTED"));
    EXPECT_EQ("170", row.at("BDGIRTWAIST44"));
    EXPECT_EQ("36.6", row.at("MDINONHDL73"));
    EXPECT_EQ("Y", row.at("HPVVAKSINA69"));
    EXPECT_EQ(51u, row.size()); // the 50 columns and ID
    // A column left NULL would mean that its parameter never reached the statement, so all values
    // must be present.
    for (const auto& [column, value] : row)
        EXPECT_TRUE(value.has_value()) << column;
}

TEST_F(TDataModule, DestructionWritesTheEndLineThenCommitsTheOpenTransaction)
{
    {
        Tdm dm(dialogs, LogPath());
        TSavedDateFormats saved;
        GDBOpenDatabase(dm, cursor, saved, host.Name());
        ASSERT_TRUE(OpenDoctor(dm));
        InsertCard(dm, sheetId);
        EXPECT_EQ(0, Cards());
        // Calling Shutdown directly makes its result visible. The destructor still runs at the end
        // of the block and must add neither a dialog nor a second commit.
        EXPECT_TRUE(dm.Shutdown());
        EXPECT_TRUE(dm.Shutdown()) << "only the first call does anything";
        EXPECT_FALSE(dm.dbMain.Connected());
    }
    EXPECT_EQ(1, Cards());
    EXPECT_TRUE(dialogs.Shown.empty());
    const std::string log = ReadFileBytes(LogPath());
    EXPECT_NE(std::string::npos, log.find(LogEndLineText()));
}

TEST_F(TDataModule, UnwritableLogAtCreationIsReportedAndTheModuleGoesOnWithoutIt)
{
    // The folder doesn't exist, so creating the log fails with ENOENT, the code the expected
    // message is built from.
    const std::string path = dir.File("no-folder/Dornesta.log");
    {
        Tdm dm(dialogs, path);
        EXPECT_EQ(nullptr, dm.logMain);
        ASSERT_EQ(1u, dialogs.Shown.size());
        EXPECT_EQ(TRecordingDialogs::TKind::Exception, dialogs.Shown[0].Kind);
        EXPECT_EQ("EInOutError", dialogs.Shown[0].ClassName);
        EXPECT_EQ(InOutErrorMessage(ENOENT, path), dialogs.Shown[0].Text);
        dm.LogEntry("nothing"); // no writer: nothing written, nothing raised
        TSavedDateFormats saved;
        GDBOpenDatabase(dm, cursor, saved, host.Name());
        ASSERT_TRUE(OpenDoctor(dm));
        InsertCard(dm, sheetId);
    }
    // Still one dialog: without a writer, shutdown skips the end line instead of reporting a
    // second failure.
    EXPECT_EQ(1u, dialogs.Shown.size());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(1, Cards());
}

TEST_F(TDataModule, UnwritableLogAtDestructionIsReportedAndTheRowsAreStillCommitted)
{
    {
        Tdm dm(dialogs, LogPath());
        dm.LogEntry("a line");
        TSavedDateFormats saved;
        GDBOpenDatabase(dm, cursor, saved, host.Name());
        ASSERT_TRUE(OpenDoctor(dm));
        InsertCard(dm, sheetId);
        // A folder where the log was: the end line cannot be written.
        std::filesystem::remove(LogPath());
        std::filesystem::create_directory(LogPath());
        // False tells of the end line that could not be written. The commit is carried out all the
        // same, as the card count after the block shows.
        EXPECT_FALSE(dm.Shutdown());
    }
    // One dialog, although both Shutdown and the destructor have run by now.
    ASSERT_EQ(1u, dialogs.Shown.size());
    EXPECT_EQ("EInOutError", dialogs.Shown[0].ClassName);
    EXPECT_EQ(1, Cards());
}

TEST_F(TDataModule, FailingFinalCommitIsReportedAndRolledBack)
{
    // A commit trigger refuses every transaction that holds a card with NOMER 99.
    host.Execute("CREATE EXCEPTION E_NO_COMMIT 'commit refused'");
    host.Execute("CREATE TRIGGER NO_COMMIT ACTIVE ON TRANSACTION COMMIT AS BEGIN "
                 "IF (EXISTS(SELECT 1 FROM KARTA_PROFILAKTIKA2017 WHERE NOMER = 99)) THEN EXCEPTION E_NO_COMMIT; END");
    {
        Tdm dm(dialogs, LogPath());
        TSavedDateFormats saved;
        GDBOpenDatabase(dm, cursor, saved, host.Name());
        ASSERT_TRUE(OpenDoctor(dm));
        // The value 99 is what the trigger looks for; InsertCard's default of -1 would let the
        // commit pass.
        InsertCard(dm, sheetId, 99);
        EXPECT_FALSE(dm.Shutdown());
    }
    ASSERT_EQ(1u, dialogs.Shown.size());
    EXPECT_EQ(TRecordingDialogs::TKind::Exception, dialogs.Shown[0].Kind);
    EXPECT_EQ("EIBInterBaseError", dialogs.Shown[0].ClassName);
    // Column 136 is where EXCEPTION starts in the trigger's one-line source: 63 characters up to
    // the blank after BEGIN, then 72 more before it. Rewording the trigger moves this number.
    EXPECT_EQ("exception 1\r\nE_NO_COMMIT\r\ncommit refused\r\nAt trigger 'NO_COMMIT' line: 1, col: 136",
              dialogs.Shown[0].Text);
    EXPECT_EQ(0, Cards());
    const std::string log = ReadFileBytes(LogPath());
    // The end line is there despite the refused commit, because it is written before the commit is
    // tried.
    EXPECT_NE(std::string::npos, log.find(LogEndLineText()));
}

TEST_F(TDataModule, LoginSettingsAreReadAtEveryAttach)
{
    Tdm dm(dialogs, LogPath());
    TIBQuery whoAmI(dm.dbMain, dm.traMain);
    // The count is 1 when the attached user is :U and 0 otherwise. An aggregate returns a row in
    // both cases, so reading the first column needs no check for an empty result.
    whoAmI.SetSQL({"select count(*) from rdb$database where current_user = :U"});
    for (const char* user : {"ZENALIT", "OTHERUSER"}) {
        SCOPED_TRACE(user);
        // The name must be set before the opening, since the login settings are put together when
        // attaching.
        dm.UserName = user;
        TSavedDateFormats saved;
        GDBOpenDatabase(dm, cursor, saved, host.Name());
        whoAmI.ParamByName("U").SetAsString(user);
        whoAmI.Open();
        EXPECT_EQ(1, whoAmI.FirstColumnAsInteger());
        whoAmI.Close();
        // Without this close the next pass would name the same path, keep the attachment and still
        // be logged in as the first user.
        GDBCloseDatabase(dm, cursor, saved);
    }
    // An empty password stays out of what is sent; the embedded engine needs none.
    EXPECT_EQ((std::vector<std::string>{"user_name=OTHERUSER", "password="}), dm.dbMain.Params);
}
