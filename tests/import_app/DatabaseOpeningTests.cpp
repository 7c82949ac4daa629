/*
 * Checks what GDBOpenDatabase and GDBCloseDatabase leave behind: attachment, transaction,
 * committed rows, cursor changes and format settings. The tests play successive runs by calling
 * Open and Close on one Tdm; what passes from run to run lives in dm, in saved and in the global
 * FormatSettings(). A completed run is one with no Close after it, so the next Open has to commit
 * its rows, while a run that stops on a failed lookup calls Close. Opening the same path again
 * keeps the attachment, and a different path replaces it.
 */
#include "DatabaseOpening.h"
#include "HostFixture.h"
#include "IBErrors.h"

#include <gtest/gtest.h>

namespace {

// The base fixture is built first, so dialogs, the log path and the host database already exist
// when dm is constructed.
class TDatabaseOpening : public THostFixture {
protected:
    TDatabaseOpening() : dm(dialogs, LogPath())
    {
        // These three values differ from the yyyy-MM-dd and '.' that an opening sets, so a test
        // can tell switched settings from restored ones. The base fixture's guard undoes them
        // after the test.
        FormatSettings().ShortDateFormat = "dd.MM.yyyy";
        FormatSettings().LongDateFormat = "d MMMM yyyy";
        FormatSettings().DecimalSeparator = ',';
        attachmentId.SetSQL({"select current_connection from rdb$database"});
    }

    // Open fills saved and Close reads it, so a test that resets saved between the two changes
    // what Close puts back.
    void Open(const std::string& path) { GDBOpenDatabase(dm, cursor, saved, path); }
    void Close() { GDBCloseDatabase(dm, cursor, saved); }

    // The server's number of the current attachment: a new one means attached anew.
    int Attachment()
    {
        attachmentId.Open();
        const int id = attachmentId.FirstColumnAsInteger();
        attachmentId.Close(); // the lookups of the test keep the transaction open
        return id;
    }

    void ExpectFormats(const char* shortFormat, const char* longFormat, char separator)
    {
        EXPECT_EQ(shortFormat, FormatSettings().ShortDateFormat);
        EXPECT_EQ(longFormat, FormatSettings().LongDateFormat);
        EXPECT_EQ(separator, FormatSettings().DecimalSeparator);
    }

    Tdm dm;
    TIBQuery attachmentId{dm.dbMain, dm.traMain};
    TSavedDateFormats saved;
};

} // namespace

TEST_F(TDatabaseOpening, FirstRunAttachesStartsTheTransactionAndSwitchesTheFormats)
{
    Open(host.Name());
    EXPECT_TRUE(dm.dbMain.Connected());
    EXPECT_TRUE(dm.traMain.Active());
    EXPECT_EQ(host.Name(), dm.dbMain.DatabaseName());
    ExpectFormats("yyyy-MM-dd", "yyyy-MM-dd", '.');
    EXPECT_EQ("dd.MM.yyyy", saved.ShortDateFormat);
    EXPECT_EQ("d MMMM yyyy", saved.LongDateFormat);
    // The cursor is changed once and put back once during an opening.
    EXPECT_EQ((std::vector<bool>{true, false}), cursor.Changes);
}

TEST_F(TDatabaseOpening, CompletedRunsRowsAreCommittedByTheNextOpeningWhichKeepsTheAttachment)
{
    Open(host.Name());
    ASSERT_TRUE(OpenDoctor(dm));
    const int attachment = Attachment();
    InsertCard(dm, sheetId);
    EXPECT_EQ(0, Cards());

    // A new run starts with empty saved formats. Clearing them here proves that the values checked
    // below come from the second opening.
    saved = {};
    Open(host.Name());
    EXPECT_EQ(1, Cards()); // closing the earlier run's lookup committed its row
    EXPECT_FALSE(dm.qryDoctor.Active());
    EXPECT_TRUE(dm.traMain.Active());
    EXPECT_EQ(attachment, Attachment());
    // The completed run put nothing back, so this opening saved the run's formats.
    EXPECT_EQ("yyyy-MM-dd", saved.ShortDateFormat);
}

TEST_F(TDatabaseOpening, ATransactionWithoutAnOpenLookupIsCommittedToo)
{
    Open(host.Name());
    InsertCard(dm, sheetId); // no lookup open: no automatic commit saves it
    Open(host.Name());
    EXPECT_EQ(1, Cards()) << "a row left active is never dropped without a word";
}

TEST_F(TDatabaseOpening, NotFoundExitCommitsClosesAndPutsTheFormatsBack)
{
    Open(host.Name());
    ASSERT_TRUE(OpenDoctor(dm));
    InsertCard(dm, sheetId);
    // The failed lookup is still an open query, so Close has to deal with it as well as with the
    // transaction.
    EXPECT_FALSE(OpenDoctor(dm, "0000000000")); // a lookup that finds nothing stays open
    cursor.Changes.clear();
    Close();
    EXPECT_EQ(1, Cards());
    EXPECT_FALSE(dm.dbMain.Connected());
    EXPECT_FALSE(dm.traMain.Active());
    EXPECT_FALSE(dm.qryDoctor.Active());
    // The two date formats return to their earlier values, but the separator stays '.', because
    // closing restores only what saved holds.
    ExpectFormats("dd.MM.yyyy", "d MMMM yyyy", '.');
    EXPECT_EQ((std::vector<bool>{true, false}), cursor.Changes);
    Close(); // a closed connection stays closed

    // The next run attaches anew.
    Open(host.Name());
    EXPECT_TRUE(dm.dbMain.Connected());
    EXPECT_TRUE(dm.traMain.Active());
}

TEST_F(TDatabaseOpening, AfterACompletedRunANotFoundExitPutsBackTheRunsFormats)
{
    Open(host.Name());
    // The first run's formats are still in force when the second opening saves them. Close then
    // puts back yyyy-MM-dd, not the dd.MM.yyyy from before the first run.
    saved = {};
    Open(host.Name());
    Close();
    ExpectFormats("yyyy-MM-dd", "yyyy-MM-dd", '.');
}

TEST_F(TDatabaseOpening, ClosingWithoutAnOpeningPutsNothingBack)
{
    Close();
    // The comma shows that Close leaves the separator alone; it is the opening that sets '.'.
    ExpectFormats("dd.MM.yyyy", "d MMMM yyyy", ',');
}

TEST_F(TDatabaseOpening, FailedOpeningsLeaveFormatsAndCursorRightAndTheNextOpeningAttaches)
{
    struct TRow {
        const char* name;
        std::string path;
        const char* className;
    };
    // The two paths fail at different stages, which the class shows: an empty name is refused by
    // the client code, a missing file by the database engine.
    const TRow rows[] = {
        {"empty field", "", "EIBClientError"},
        {"no such file", dir.File("missing.gdb"), "EIBInterBaseError"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so the pair expected below belongs to this opening alone and shows
        // that the cursor is put back even when an exception leaves it.
        cursor.Changes.clear();
        try {
            Open(row.path);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(row.className, e.ClassName());
        }
        EXPECT_FALSE(dm.dbMain.Connected());
        // The failed path stays in DatabaseName. That doesn't hinder the next opening, which names
        // another path and attaches there.
        EXPECT_EQ(row.path, dm.dbMain.DatabaseName());
        EXPECT_EQ((std::vector<bool>{true, false}), cursor.Changes);
        ExpectFormats("dd.MM.yyyy", "d MMMM yyyy", ',');
        // Still empty, so the formats are neither saved nor switched until the opening has
        // succeeded. A later Close would then have nothing to put back.
        EXPECT_EQ("", saved.ShortDateFormat);
    }
    EXPECT_THROW_MSG(Open(""), "EIBClientError", kDatabaseNameMissing);
    Open(host.Name());
    EXPECT_TRUE(dm.traMain.Active());
}

TEST_F(TDatabaseOpening, AttachedWithoutTransactionKeepsTheAttachmentAndStartsOne)
{
    // An opening that failed at starting the transaction leaves the connection attached.
    dm.traMain.Params = {"read_committed", "no_such_item"};
    EXPECT_THROW_MSG(Open(host.Name()), "EIBClientError", TpbConstantUnknown("no_such_item"));
    // Attaching comes before starting the transaction, so a bad transaction item leaves the
    // connection open and the formats untouched.
    EXPECT_TRUE(dm.dbMain.Connected());
    EXPECT_FALSE(dm.traMain.Active());
    ExpectFormats("dd.MM.yyyy", "d MMMM yyyy", ',');

    dm.traMain.Params = {"read_committed", "rec_version", "nowait"};
    Open(host.Name());
    const int attachment = Attachment();
    // The same after an automatic commit: open, no transaction.
    ASSERT_TRUE(OpenDoctor(dm));
    dm.qryDoctor.Close();
    ASSERT_FALSE(dm.traMain.Active());
    Open(host.Name());
    EXPECT_TRUE(dm.traMain.Active());
    // The same number means that the opening added just the missing transaction and did not attach
    // again.
    EXPECT_EQ(attachment, Attachment());
}

TEST_F(TDatabaseOpening, ADifferentPathClosesTheEarlierConnectionAndAttachesTheNamedOne)
{
    THostDatabase second = THostDatabase::Create(dir.File("second.fdb"));
    // A sheet key belongs to the database that issued it, so the card inserted after the switch
    // uses secondSheet and not sheetId.
    const int secondSheet = second.AddSheet("000001", kSheetDate, second.AddDoctor(kUin), second.AddPatient(kEgn));
    Open(host.Name());
    ASSERT_TRUE(OpenDoctor(dm));
    InsertCard(dm, sheetId);

    Open(second.Name());
    EXPECT_EQ(1, Cards()); // the earlier run's row went to the earlier database
    EXPECT_EQ(second.Name(), dm.dbMain.DatabaseName());
    ASSERT_TRUE(OpenDoctor(dm));
    InsertCard(dm, secondSheet);
    Close();
    EXPECT_EQ(1, second.CountRows("KARTA_PROFILAKTIKA2017"));
    // Still 1: the second run's card went to the second database alone, and the first run's card
    // was not written twice.
    EXPECT_EQ(1, Cards());
}
