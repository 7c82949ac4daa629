/*
 * Checks the database, transaction and query components against a running Firebird engine, on
 * database files made in a temporary folder. A host object creates the database, seeds it and
 * reads it back outside the components' transaction, so a row count taken through the host shows
 * what the components have committed. Queries share one transaction on one connection: opening or
 * executing one starts both on demand, and closing the last open one commits. Failures are checked
 * by exception class name and full message text, with component errors kept apart from the
 * server's own.
 */
#include "IBDatabase.h"
#include "IBErrors.h"

#include "CodePage.h"
#include "HostDatabase.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

namespace {

// Used both for the seeded sheet and as a bound value. EachKindLandsInItsColumn expects it back as
// the text "2017-01-05 00:00:00", so a change here has to be made there too.
const TDate kSheetDate{2017, 1, 5};

// A connection with the settings the program uses, on a fresh host database.
class Components : public ::testing::Test {
protected:
    Components() : host(THostDatabase::Create(dir.File("host.fdb")))
    {
        // The doctor and the patient go in first because the sheet is built from their ids. The
        // tests then use sheetId as the PREGLED_ID of the cards they insert.
        doctorId = host.AddDoctor("1234567890");
        patientId = host.AddPatient("7501020018", "HIN-1", "EHIC-1");
        sheetId = host.AddSheet("000123", kSheetDate, doctorId, patientId);
        Configure(db, tr, host.Name());
    }

    // Static and given its targets as arguments, so tests that build their own database and
    // transaction get the same settings as the fixture. It sets properties and does not connect.
    static void Configure(TIBDatabase& database, TIBTransaction& transaction, const std::string& name)
    {
        database.SetDatabaseName(name);
        database.Params = {"user_name=ZENALIT"};
        // With rec_version a reader gets the last committed version of a row that another
        // transaction is changing. With nowait a lock conflict is reported at once instead of
        // blocking, which ClashWithAnotherAttachmentsUncommittedRowFailsAtOnce depends on.
        transaction.Params = {"read_committed", "rec_version", "nowait"};
        // Makes closing the last open query commit the transaction. The lookup tests below rest on
        // this setting, including the one where Rollback keeps the row.
        transaction.AutoStopAction = TAutoStopAction::saCommit;
    }

    // The statement has to be set before the value, since parameters are found by the placeholders
    // in the text. The query is passed in so that a test can use one on its own connection.
    void SetLookup(TIBQuery& query, const std::string& uin)
    {
        query.SetSQL({"select ID from doctor where UIN= :PARAM1"});
        query.ParamByName("PARAM1").SetAsString(uin);
    }

    // Runs the insert inside tr and leaves it uncommitted, so the caller decides how the
    // transaction ends. It may be called repeatedly with the same sheet: the tests that loop
    // expect one more row per call.
    void InsertCard(int pregledId)
    {
        insert.SetSQL({"insert into KARTA_PROFILAKTIKA2017 (PREGLED_ID, NOMER)", "values (:PREGLED_ID, :NOMER)"});
        // The placeholder is written in capitals and looked up in small letters; parameter names
        // are matched without regard to case.
        insert.ParamByName("pregled_id").SetAsInteger(pregledId);
        insert.ParamByName("nomer").SetAsSmallInt(-1);
        insert.ExecSQL();
    }

    // Members are built in this order and destroyed in reverse. The folder must exist before the
    // host puts its file there, and the queries must go before the transaction and connection they
    // were built on.
    TTempDir dir;
    THostDatabase host;
    int doctorId = 0, patientId = 0, sheetId = 0;
    TIBDatabase db;
    TIBTransaction tr{db};
    TIBQuery lookup1{db, tr};
    TIBQuery lookup2{db, tr};
    TIBQuery insert{db, tr};
};

} // namespace

TEST(ClientLibrary, MissingLibraryGivesTheFixedMessage)
{
    // The constructor itself throws, so a missing client library shows before any name is set or
    // Open is called.
    EXPECT_THROW_MSG(TIBDatabase("libfbclient-not-here.so.2"), "EIBClientError", kIBLibraryNotFound);
}

TEST(ClientLibrary, LibraryWithoutTheApiGivesTheSystemError)
{
    // The C library can be loaded but has no Firebird functions, so this gets past loading and
    // fails on the missing entry points, with the system's text for ENOSYS.
    EXPECT_THROW_MSG(TIBDatabase("libc.so.6"), "EOSError", SystemErrorMessage(ENOSYS));
}

TEST_F(Components, AttachesAndDetaches)
{
    // The fixture has already set the name and parameters by now, which must not attach by itself.
    EXPECT_FALSE(db.Connected());
    db.Open();
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(3, db.SQLDialect());
    EXPECT_EQ(3, db.DBSQLDialect());
    db.Open(); // connected already: nothing happens
    db.Close();
    EXPECT_FALSE(db.Connected());
    // Closing a closed connection is allowed and raises nothing.
    db.Close();
}

TEST_F(Components, DialectIsLoweredToTheDatabasesOwn)
{
    const THostDatabase old = THostDatabase::Create(dir.File("dialect1.fdb"), {.SqlDialect = 1});
    TIBDatabase database;
    TIBTransaction transaction(database);
    Configure(database, transaction, old.Name());
    database.Open();
    EXPECT_EQ(1, database.DBSQLDialect());
    // The component takes over the dialect of the file it attaches to: 1 here, against 3 for the
    // host's default database in the test above.
    EXPECT_EQ(1, database.SQLDialect());
}

TEST_F(Components, NamingRules)
{
    TIBDatabase unnamed;
    EXPECT_THROW_MSG(unnamed.Open(), "EIBClientError", kDatabaseNameMissing);
    db.Open();
    db.SetDatabaseName(host.Name()); // the same name while open changes nothing
    // A refused rename must leave both the old name and the attachment as they were, which the
    // next two checks confirm.
    EXPECT_THROW_MSG(db.SetDatabaseName(dir.File("other.fdb")), "EIBClientError", kDatabaseOpen);
    EXPECT_EQ(host.Name(), db.DatabaseName());
    EXPECT_TRUE(db.Connected());
}

TEST_F(Components, UnknownParametersAreRefusedBeforeTheServerIsAsked)
{
    db.Params = {"user_name=ZENALIT", "lc_messages=x"};
    // The entry is split at the equals sign, so the message names "lc_messages" without its value.
    // The class is the component's own, not the one used for server errors.
    EXPECT_THROW_MSG(db.Open(), "EIBClientError", DpbConstantUnknown("lc_messages"));
    db.Params = {"user_name=ZENALIT"};
    db.Open();
    // The first entry is valid, so the message has to pick out the second one. The connection is
    // open by now, as starting a transaction on a closed one gives a different error.
    tr.Params = {"read_committed", "dirty_read"};
    EXPECT_THROW_MSG(tr.StartTransaction(), "EIBClientError", TpbConstantUnknown("dirty_read"));
    EXPECT_FALSE(tr.Active());
}

TEST_F(Components, AttachFailuresCarryTheServersLines)
{
    std::filesystem::create_directory(dir.Path() / "folder");
    WriteFileBytes(dir.File("small.txt"), "not a database\n");
    // Long enough for a header to be read, so the attach fails on the content, with code -922. The
    // 15 bytes of small.txt fail earlier, on the file size, with -902.
    WriteFileBytes(dir.File("big.txt"), std::string(4096, 'x'));
    struct TRow {
        const char* name;
        std::string path;
        const char* className;
        std::string message;
        int sqlCode;
    };
    const std::string missing = dir.File("missing.fdb");
    const std::string noFolder = dir.File("no-folder/x.fdb");
    const TRow rows[] = {
        {"missing file", missing, "EIBInterBaseError",
         "I/O error during \"open\" operation for file \"" + missing +
             "\"\r\nError while trying to open file\r\nNo such file or directory",
         -902},
        {"missing folder", noFolder, "EIBInterBaseError",
         "I/O error during \"open\" operation for file \"" + noFolder +
             "\"\r\nError while trying to open file\r\nNo such file or directory",
         -902},
        {"file smaller than a page", dir.File("small.txt"), "EIBInterBaseError",
         "I/O error during \"read\" operation for file \"" + dir.File("small.txt") +
             "\"\r\nFile size is less than expected",
         -902},
        {"not a database", dir.File("big.txt"), "EIBInterBaseError",
         "file " + dir.File("big.txt") + " is not a valid database", -922},
        {"a folder", dir.File("folder"), "EIBInterBaseError",
         "I/O error during \"read\" operation for file \"" + dir.File("folder") +
             "\"\r\nError while trying to read from file\r\nIs a directory",
         -902},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TIBDatabase database;
        database.SetDatabaseName(row.path);
        EXPECT_THROW_MSG(database.Open(), row.className, row.message);
        // The macro above compares class and message; this second attempt reads the codes. It also
        // shows that a failed attach can be repeated and fails the same way.
        try {
            database.Open();
        } catch (const EIBInterBaseError& e) {
            EXPECT_EQ(row.sqlCode, e.SQLCode());
            EXPECT_NE(0, e.IBErrorCode());
        }
        EXPECT_FALSE(database.Connected());
        EXPECT_EQ(row.path, database.DatabaseName());
    }
}

TEST_F(Components, CyrillicPathsWorkAndErrorsNameThemInCodePage1251)
{
    const std::string folder = dir.File("Зеналит");
    std::filesystem::create_directory(folder);
    THostDatabase cyrillic = THostDatabase::Create(folder + "/база.fdb");
    cyrillic.Detach();
    TIBDatabase database;
    database.SetDatabaseName(folder + "/база.fdb");
    database.Open();
    database.Close();

    database.SetDatabaseName(folder + "/няма.fdb");
    // The path is passed in as UTF-8 but comes back in the message in code page 1251, so the
    // expected path is converted. The rest of the message is ASCII and the same in both.
    EXPECT_THROW_MSG(database.Open(), "EIBInterBaseError",
                     "I/O error during \"open\" operation for file \"" + Utf8ToAnsi(folder + "/няма.fdb") +
                         "\"\r\nError while trying to open file\r\nNo such file or directory");
}

TEST_F(Components, TransactionStateErrors)
{
    // Unlike opening a query, starting a transaction by hand does not open the connection.
    EXPECT_THROW_MSG(tr.StartTransaction(), "EIBClientError", kDatabaseClosed);
    db.Open();
    EXPECT_THROW_MSG(tr.Commit(), "EIBClientError", kNotInTransaction);
    EXPECT_THROW_MSG(tr.Rollback(), "EIBClientError", kNotInTransaction);
    tr.StartTransaction();
    // The refused second start leaves the first transaction running, so the Commit that follows
    // succeeds.
    EXPECT_THROW_MSG(tr.StartTransaction(), "EIBClientError", kInTransaction);
    tr.Commit();
    EXPECT_FALSE(tr.Active());
}

TEST_F(Components, ClosingTheLastOpenLookupCommits)
{
    SetLookup(lookup1, "1234567890");
    SetLookup(lookup2, "1234567890");
    lookup1.Open();
    lookup2.Open();
    // Runs in the transaction the lookups already started, so its row shares their fate.
    InsertCard(sheetId);
    EXPECT_FALSE(insert.Active()); // executing the insert opens nothing

    lookup1.Close();
    EXPECT_TRUE(tr.Active()); // lookup2 keeps the transaction alive
    // The host does not see the row while the components' transaction is uncommitted.
    EXPECT_EQ(0, host.CountRows("KARTA_PROFILAKTIKA2017"));
    lookup1.Close(); // not open: nothing
    EXPECT_TRUE(tr.Active());

    lookup2.Close();
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(1, host.CountRows("KARTA_PROFILAKTIKA2017"));
}

TEST_F(Components, ClosingOneLookupWhileTheOthersWereNeverOpenedCommits)
{
    // Both lookups get a statement, but lookup2 stays closed. What keeps a transaction alive is an
    // open query, not one that merely has text or parameters.
    SetLookup(lookup1, "1234567890");
    SetLookup(lookup2, "1234567890");
    lookup1.Open();
    InsertCard(sheetId);
    lookup1.Close();
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(1, host.CountRows("KARTA_PROFILAKTIKA2017"));

    lookup1.Open(); // starts a new transaction on demand
    EXPECT_TRUE(tr.Active());
    EXPECT_EQ(1, lookup1.RecordCount());
}

// Ending the transaction closes the open lookups, and under saCommit closing the last one commits.
// The row therefore stays even when Rollback was called: the count goes from 0 to 1 in the first
// pass and from 1 to 2 in the second.
TEST_F(Components, CommitOrRollbackWithOpenLookupsCommitsWithoutError)
{
    for (const bool rollback : {false, true}) {
        SCOPED_TRACE(rollback ? "rollback" : "commit");
        SetLookup(lookup1, "1234567890");
        // Matches no doctor. An empty result still counts as an open query.
        SetLookup(lookup2, "none");
        lookup1.Open();
        lookup2.Open();
        InsertCard(sheetId);
        const int before = host.CountRows("KARTA_PROFILAKTIKA2017");
        if (rollback)
            tr.Rollback();
        else
            tr.Commit();
        EXPECT_FALSE(tr.Active());
        EXPECT_FALSE(lookup1.Active());
        EXPECT_FALSE(lookup2.Active());
        EXPECT_EQ(before + 1, host.CountRows("KARTA_PROFILAKTIKA2017"));
    }
}

// The counterpart of the test above: with no query open nothing sets off the automatic commit, so
// Rollback does discard the row.
TEST_F(Components, RollbackWithoutOpenLookupRollsBack)
{
    db.Open();
    tr.StartTransaction();
    InsertCard(sheetId);
    tr.Rollback();
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(0, host.CountRows("KARTA_PROFILAKTIKA2017"));
}

TEST_F(Components, LookupOpensConnectionAndTransactionOnDemand)
{
    SetLookup(lookup1, "1234567890");
    lookup1.Open();
    EXPECT_TRUE(db.Connected());
    EXPECT_TRUE(tr.Active());
    EXPECT_TRUE(lookup1.Active());
    EXPECT_EQ(1, lookup1.RecordCount());
    EXPECT_EQ(doctorId, lookup1.FirstColumnAsInteger());
    lookup1.Open(); // open already: nothing happens
    EXPECT_EQ(doctorId, lookup1.FirstColumnAsInteger());
}

TEST_F(Components, PreparedUntilTheTransactionEnds)
{
    SetLookup(lookup1, "1234567890");
    SetLookup(lookup2, "1234567890");
    // Opened first and kept open, so that closing lookup1 further down does not end the
    // transaction and drop its prepared form.
    lookup2.Open();
    lookup1.Open();
    EXPECT_TRUE(lookup1.Prepared());
    lookup1.Close();
    EXPECT_TRUE(lookup1.Prepared()); // lookup2 keeps the transaction
    // A new value can be given to a statement that stays prepared. The empty result after
    // reopening shows that the new value was sent, not the old one.
    lookup1.ParamByName("param1").SetAsString("none");
    lookup1.Open();
    EXPECT_EQ(0, lookup1.RecordCount());
    lookup1.Close();
    lookup2.Close(); // the automatic commit ends the transaction and the prepared forms
    EXPECT_FALSE(lookup1.Prepared());
    EXPECT_FALSE(lookup2.Prepared());
}

TEST_F(Components, OneValueReachesEveryPlaceOfItsName)
{
    const int byHin = host.AddPatient("", "SHARED-HIN", "");
    const int byEhic = host.AddPatient("", "", "SHARED-EHIC");
    TIBQuery patient(db, tr);
    // The text has five placeholders but four names, as PARAM3 stands in two conditions. Params
    // holds one entry per name, hence the size of 4 below.
    patient.SetSQL({"select ID from PACIENT where ", "(EGN= :PARAM1) ", "or", "(EGN= :PARAM2) ", "or ",
                    "(HEALTH_INSURANCE_NUMBER= :PARAM3)", "or", "(EHIC_NO= :PARAM3)", "or", "(EHIC_NO= :PARAM4) "});
    ASSERT_EQ(4u, patient.Params().size());
    // The other parameters get a value that matches no patient, so a hit can come only from
    // PARAM3.
    for (const char* name : {"PARAM1", "PARAM2", "PARAM4"})
        patient.ParamByName(name).SetAsString("nothing");
    struct TRow {
        const char* value;
        int id;
    };
    // One value is stored as an insurance number and the other as an EHIC number, on different
    // patients. Finding the right id for both proves that PARAM3 reached both of its places.
    for (const TRow row : {TRow{"SHARED-HIN", byHin}, TRow{"SHARED-EHIC", byEhic}}) {
        SCOPED_TRACE(row.value);
        patient.ParamByName("param3").SetAsString(row.value);
        patient.Open();
        ASSERT_EQ(1, patient.RecordCount());
        EXPECT_EQ(row.id, patient.FirstColumnAsInteger());
        patient.Close();
    }
}

TEST_F(Components, EachKindLandsInItsColumn)
{
    insert.SetSQL({"insert into KARTA_PROFILAKTIKA2017",
                   "(PREGLED_ID, ISSUE_DATE, CIGARETESCOUNT71, SEDENTARYLIFE02, BDHEIGHT39, NOMER, IS_PRINTED, "
                   "SCORE, MDILDL45, PROLONGEDHRT04)",
                   "values (:PREGLED_ID, :ISSUE_DATE, :CIGARETESCOUNT71, :SEDENTARYLIFE02, :BDHEIGHT39, :NOMER, "
                   ":IS_PRINTED, :SCORE, :MDILDL45, :PROLONGEDHRT04)"});
    insert.ParamByName("pregled_id").SetAsInteger(sheetId);
    insert.ParamByName("issue_date").SetAsDateTime(kSheetDate);
    insert.ParamByName("CIGARETESCOUNT71").SetAsDouble(36.6);
    insert.ParamByName("sedentarylife02").SetAsString("Y");
    // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an int
    // before the minus is applied.
    insert.ParamByName("bdheight39").SetAsInteger(-2147483647 - 1);
    insert.ParamByName("nomer").SetAsSmallInt(-1);
    insert.ParamByName("is_printed").SetAsString("N");
    insert.ParamByName("score").SetAsDouble(7.0);
    insert.ParamByName("mdildl45").SetAsDouble(1e-3);
    insert.ParamByName("prolongedhrt04").SetAsString("Y");
    // Clearing after a value was set shows that the earlier "Y" is dropped and NULL is sent in its
    // place.
    insert.ParamByName("prolongedhrt04").Clear();
    insert.ExecSQL();
    tr.Commit();

    const auto rows = host.CardRows();
    // Stops the test here if the row is missing, since rows[0] is read next.
    ASSERT_EQ(1u, rows.size());
    const THostRow& row = rows[0];
    EXPECT_EQ(std::to_string(sheetId), row.at("PREGLED_ID"));
    EXPECT_EQ("2017-01-05 00:00:00", row.at("ISSUE_DATE"));
    EXPECT_EQ("36.6", row.at("CIGARETESCOUNT71"));
    EXPECT_EQ("Y", row.at("SEDENTARYLIFE02"));
    EXPECT_EQ("-2147483648", row.at("BDHEIGHT39"));
    EXPECT_EQ("-1", row.at("NOMER"));
    EXPECT_EQ("N", row.at("IS_PRINTED"));
    EXPECT_EQ("7", row.at("SCORE"));
    EXPECT_EQ("0.001", row.at("MDILDL45"));
    EXPECT_EQ(std::nullopt, row.at("PROLONGEDHRT04")); // cleared: NULL
    EXPECT_EQ(std::nullopt, row.at("MDITH46"));        // not in the statement
}

TEST_F(Components, TextIsStoredRightInEveryCharacterSetAndOnlyAsAValue)
{
    const std::string ivanov = Utf8ToAnsi("Иванов");
    // Contains a quote that would end a literal if the text were pasted into the statement. Sent
    // as a bound value it has to come back unchanged.
    const std::string quoted = "' or 1=1--";
    for (const char* charset : {"NONE", "WIN1251", "UTF8"}) {
        SCOPED_TRACE(charset);
        THostDatabase other = THostDatabase::Create(dir.File(std::string(charset) + ".fdb"), {.CharacterSet = charset});
        // Written by the host, so this row is rows[0] below; the two the component inserts are
        // rows[1] and rows[2].
        const int seeded = other.AddDoctor(ivanov);
        TIBDatabase database;
        TIBTransaction transaction(database);
        Configure(database, transaction, other.Name());
        TIBQuery query(database, transaction);
        query.SetSQL({"insert into doctor (UIN) values (:UIN)"});
        for (const std::string& uin : {ivanov, quoted}) {
            query.ParamByName("uin").SetAsString(uin);
            query.ExecSQL();
        }
        transaction.Commit();
        const auto rows = other.Select("select UIN from doctor order by ID");
        ASSERT_EQ(3u, rows.size());
        EXPECT_EQ(ivanov, rows[1].at("UIN"));
        EXPECT_EQ(quoted, rows[2].at("UIN"));

        TIBQuery lookup(database, transaction);
        lookup.SetSQL({"select ID from doctor where UIN= :PARAM1"});
        lookup.ParamByName("PARAM1").SetAsString(ivanov);
        lookup.Open();
        // Two rows hold this text by now, the seeded one and the first one from the loop, yet the
        // expected count is 1. RecordCount right after Open must not be read as the total of
        // matching rows.
        ASSERT_EQ(1, lookup.RecordCount());
        EXPECT_EQ(seeded, lookup.FirstColumnAsInteger());
        lookup.Close();
        lookup.ParamByName("PARAM1").SetAsString("x' or 1=1");
        lookup.Open();
        EXPECT_EQ(0, lookup.RecordCount());
    }
}

TEST_F(Components, StatementFailuresCarryClassAndServerLines)
{
    host.Execute("drop table KARTA_PROFILAKTIKA2017");
    insert.SetSQL({"INSERT INTO KARTA_PROFILAKTIKA2017", "(", "PREGLED_ID", ")", "values", "(", ":PREGLED_ID", ")"});
    insert.ParamByName("PREGLED_ID").SetAsInteger(sheetId);
    EXPECT_THROW_MSG(insert.ExecSQL(), "EIBInterBaseError",
                     "Dynamic SQL Error\r\nSQL error code = -204\r\nTable unknown\r\nKARTA_PROFILAKTIKA2017\r\n"
                     "At line 1, column 13");
    EXPECT_FALSE(insert.Prepared());

    TIBQuery pregled(db, tr);
    pregled.SetSQL({"insert into PREGLED (AMB_LISTN, START_DATE, DOCTOR_ID, PACIENT_ID)",
                    "values (:A, :D, :DOC, :PAC)"});
    pregled.ParamByName("a").SetAsString("000999");
    pregled.ParamByName("d").SetAsDateTime(kSheetDate);
    // No doctor has this id, so the statement itself is valid and fails on the foreign key.
    pregled.ParamByName("doc").SetAsInteger(999);
    pregled.ParamByName("pac").SetAsInteger(patientId);
    EXPECT_THROW_MSG(pregled.ExecSQL(), "EIBInterBaseError",
                     "violation of FOREIGN KEY constraint \"FK_PREGLED_DOCTOR\" on table \"PREGLED\"\r\n"
                     "Foreign key reference target does not exist\r\nProblematic key value is (\"DOCTOR_ID\" = 999)");

    // Restores a valid doctor so that the one thing wrong is the text: 13 characters for a column
    // of 12, as the message says.
    pregled.ParamByName("doc").SetAsInteger(doctorId);
    pregled.ParamByName("a").SetAsString("0123456789ABC");
    EXPECT_THROW_MSG(pregled.ExecSQL(), "EIBInterBaseError",
                     "Dynamic SQL Error\r\nSQL error code = -303\r\narithmetic exception, numeric overflow, or "
                     "string truncation\r\nstring right truncation\r\nexpected length 12, actual 13");
    EXPECT_TRUE(tr.Active()); // the transaction survives a failed statement
}

TEST_F(Components, ClashWithAnotherAttachmentsUncommittedRowFailsAtOnce)
{
    // Keeps the host's next insert uncommitted until the end of the test, so the component meets a
    // key that another transaction still holds.
    THostDatabase::TBatch held(host);
    const int id = host.AddDoctor("HELD");
    TIBQuery clash(db, tr);
    clash.SetSQL({"insert into doctor (ID, UIN) values (:ID, :UIN)"});
    clash.ParamByName("ID").SetAsInteger(id);
    clash.ParamByName("UIN").SetAsString("MINE");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW_MSG(clash.ExecSQL(), "EIBInterBaseError",
                     "violation of PRIMARY or UNIQUE KEY constraint \"PK_DOCTOR\" on table \"DOCTOR\"\r\n"
                     "Problematic key value is (\"ID\" = " + std::to_string(id) + ")");
    // The message alone would not tell an immediate refusal from one after a long wait. The limit
    // does, and it fails if nowait is lost from the settings.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(Components, MissingPermissionIsARoleError)
{
    // The tables belong to SYSDBA while Configure attaches as ZENALIT. Attaching works, and the
    // refusal comes when the table is read.
    const THostDatabase foreign = THostDatabase::Create(dir.File("sysdba.fdb"), {.Owner = "SYSDBA"});
    TIBDatabase database;
    TIBTransaction transaction(database);
    Configure(database, transaction, foreign.Name());
    TIBQuery lookup(database, transaction);
    SetLookup(lookup, "1234567890");
    EXPECT_THROW_MSG(lookup.Open(), "EIBInterBaseRoleError", "no permission for SELECT access to TABLE DOCTOR");
    // The role error is caught through its base class, so a handler for general server errors also
    // gets it, with its SQL code.
    try {
        lookup.Open();
    } catch (const EIBInterBaseError& e) {
        EXPECT_EQ(-551, e.SQLCode());
    }
}

TEST_F(Components, ComponentErrorsOfStatements)
{
    SetLookup(lookup1, "1234567890");
    EXPECT_THROW_MSG(lookup1.ParamByName("PARAM2"), "EIBClientError", ParameterNotFound("PARAM2"));
    EXPECT_THROW_MSG(lookup1.FirstColumnAsInteger(), "EIBClientError", kDatasetClosed);
    // Declared names must match the placeholders, ignoring case. A matching list is accepted and
    // its spelling replaces the name, so the parameter is then called "param1" and is still found
    // as "PARAM1".
    EXPECT_THROW_MSG(lookup1.DeclareParams({"PARAM2"}), "EIBClientError",
                     "The declared parameters do not match the statement's placeholders");
    lookup1.DeclareParams({"param1"});
    EXPECT_EQ("param1", lookup1.Params().at(0).Name());

    lookup1.ParamByName("PARAM1").SetAsString("nobody");
    lookup1.Open();
    EXPECT_EQ(0, lookup1.RecordCount());
    // An open but empty result gives a different error from a closed query, which was checked
    // above.
    EXPECT_THROW_MSG(lookup1.FirstColumnAsInteger(), "EIBClientError", kNoCurrentRow);
    EXPECT_THROW_MSG(lookup1.ExecSQL(), "EIBClientError", kDatasetOpen);

    insert.SetSQL({"insert into doctor (UIN) values (:UIN)"});
    EXPECT_THROW_MSG(insert.Open(), "EIBClientError", kStatementReturnsNoRows);
    // Above the 32767-byte limit for a text parameter. The component refuses it itself, as the
    // error class shows.
    insert.ParamByName("UIN").SetAsString(std::string(40000, 'x'));
    EXPECT_THROW_MSG(insert.ExecSQL(), "EIBClientError",
                     "The text of parameter \"UIN\" is longer than 32767 bytes");
}

TEST_F(Components, TextIsLinesEachEndedByCrLf)
{
    lookup1.SetSQL({"select ID", "from doctor"});
    // The last line gets its line end too, so the text is longer than the lines merely joined by
    // separators.
    EXPECT_EQ("select ID\r\nfrom doctor\r\n", lookup1.Text());
    EXPECT_EQ((std::vector<std::string>{"select ID", "from doctor"}), lookup1.SQL());
}

TEST_F(Components, DestructionCommitsWhatIsStillOpen)
{
    {
        // The inner block makes these objects go out of scope before the final count, in reverse
        // order: query, transaction, connection. No Commit is called, so the row can only be kept
        // by their destruction.
        TIBDatabase database;
        TIBTransaction transaction(database);
        Configure(database, transaction, host.Name());
        TIBQuery card(database, transaction);
        card.SetSQL({"insert into KARTA_PROFILAKTIKA2017 (PREGLED_ID) values (:P)"});
        card.ParamByName("P").SetAsInteger(sheetId);
        card.ExecSQL();
        EXPECT_EQ(0, host.CountRows("KARTA_PROFILAKTIKA2017"));
    }
    EXPECT_EQ(1, host.CountRows("KARTA_PROFILAKTIKA2017"));
}

TEST_F(Components, ClosingTheConnectionEndsItsTransactionByTheDefaultAction)
{
    // No query is open here, so saCommit plays no part and DefaultAction decides. The count goes
    // from 0 to 1 with the commit and stays at 1 with the rollback.
    for (const TTransactionAction action : {TTransactionAction::TACommit, TTransactionAction::TARollback}) {
        const int before = host.CountRows("KARTA_PROFILAKTIKA2017");
        tr.DefaultAction = action;
        db.Open();
        tr.StartTransaction();
        InsertCard(sheetId);
        db.Close();
        EXPECT_FALSE(tr.Active());
        EXPECT_EQ(before + (action == TTransactionAction::TACommit ? 1 : 0), host.CountRows("KARTA_PROFILAKTIKA2017"));
    }
}
