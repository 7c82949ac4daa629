#include "CardFiles.h"
#include "CodePage.h"
#include "DatabaseOpening.h"
#include "FirebirdServer.h"
#include "HostFixture.h"
#include "IBErrors.h"
#include "ImportRun.h"
#include "XMLDoc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

constexpr const char* kLoginRefused = "Your user name and password are not defined. Ask your database administrator "
                                      "to set up a Firebird login";

// The host database served by a private server; the embedded attachment of the fixture is
// ended first, since two engines must never hold one file.
class TServerConnection : public THostFixture {
protected:
    TServerConnection()
    {
        host.Detach();
        server.Share(host.Name());
    }

    std::string Remote() const { return server.ConnectionString(host.Name()); }
    // A run's opening over the server, logged in as ZENALIT.
    void OpenOverServer(Tdm& dm, TSavedDateFormats& saved)
    {
        dm.Password = server.ZenalitPassword();
        GDBOpenDatabase(dm, cursor, saved, Remote());
    }
    THostDatabase OverServer() const { return THostDatabase(Remote(), "SYSDBA", server.SysdbaPassword()); }

    TFirebirdServer server;
};

// Sets or removes an environment variable for the test's time.
class TEnvironmentVariable {
public:
    TEnvironmentVariable(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~TEnvironmentVariable() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace

TEST_F(TServerConnection, HostColonPathReachesTheServer)
{
    Tdm dm(dialogs, LogPath());
    TSavedDateFormats saved;
    OpenOverServer(dm, saved);
    ASSERT_TRUE(OpenDoctor(dm));
    EXPECT_EQ(doctorId, dm.qryDoctor.FirstColumnAsInteger());

    TIBQuery remote(dm.dbMain, dm.traMain);
    remote.SetSQL({"select count(*) from mon$attachments",
                   "where mon$attachment_id = current_connection and mon$remote_protocol starting with 'TCP'"});
    remote.Open();
    EXPECT_EQ(1, remote.FirstColumnAsInteger());
    remote.Close();

    InsertCard(dm, sheetId);
    EXPECT_EQ(0, OverServer().CountRows("KARTA_PROFILAKTIKA2017"));
    GDBCloseDatabase(dm, cursor, saved);
    EXPECT_EQ(1, OverServer().CountRows("KARTA_PROFILAKTIKA2017"));
    EXPECT_TRUE(dialogs.Shown.empty());
}

TEST_F(TServerConnection, RefusedLoginAndTheClientLibrarysOwnPassword)
{
    Tdm dm(dialogs, LogPath());
    TEnvironmentVariable noUser("ISC_USER", nullptr);
    TSavedDateFormats saved;
    {
        TEnvironmentVariable noPassword("ISC_PASSWORD", nullptr);
        for (const std::string& password : {std::string("wrong-password"), std::string()}) {
            SCOPED_TRACE(password.empty() ? "no password" : "wrong password");
            dm.Password = password;
            EXPECT_THROW_MSG(GDBOpenDatabase(dm, cursor, saved, Remote()), "EIBInterBaseError", kLoginRefused);
            EXPECT_FALSE(dm.dbMain.Connected());
        }
    }
    // No password of the module's own: the client library takes ISC_PASSWORD.
    TEnvironmentVariable password("ISC_PASSWORD", server.ZenalitPassword().c_str());
    dm.Password.clear();
    GDBOpenDatabase(dm, cursor, saved, Remote());
    EXPECT_TRUE(OpenDoctor(dm));
}

TEST_F(TServerConnection, ServerStoppedInTheMiddleOfATransactionCommitsNothing)
{
    {
        Tdm dm(dialogs, LogPath());
        TSavedDateFormats saved;
        OpenOverServer(dm, saved);
        ASSERT_TRUE(OpenDoctor(dm));
        InsertCard(dm, sheetId);
        server.Stop();

        EXPECT_THROW_MSG(InsertCard(dm, sheetId), "EIBInterBaseError", "Error reading data from the connection");
        try {
            GDBCloseDatabase(dm, cursor, saved);
            ADD_FAILURE() << "the commit cannot have succeeded";
        } catch (const EIBInterBaseError& e) {
            EXPECT_EQ(-902, e.SQLCode());
        }
        EXPECT_TRUE(dm.traMain.Active()); // counts as still active: nothing was committed
    }
    // The end of the program tells that its final commit failed.
    ASSERT_EQ(1u, dialogs.Shown.size());
    EXPECT_EQ("EIBInterBaseError", dialogs.Shown[0].ClassName);

    // The server gone, the file can be read by path again.
    EXPECT_EQ(0, host.CountRows("KARTA_PROFILAKTIKA2017"));
}

TEST_F(TServerConnection, ServerRestartedBetweenRunsIsAttachedAnewAtTheNextPress)
{
    TTestCard card;
    card.Values = {{"EGN", kEgn}, {"NumberAmbulSheet", kSheetNumber}, {"DateAmbulSheet", "2017-01-05"}};
    const std::string cards = dir.File("cards.xml");
    WriteCardFile(cards, {{kUin, {card}}});
    Tdm dm(dialogs, LogPath());
    dm.Password = server.ZenalitPassword();
    TXMLDocument document;
    const auto press = [&] {
        dialogs.Shown.clear();
        ImportRun(dm, dialogs, cursor, document, Utf8ToWide(cards), Utf8ToWide(Remote()));
        return dialogs.Shown.size() == 1 ? AnsiToUtf8(dialogs.Shown[0].Text) : std::string("unexpected boxes");
    };

    EXPECT_EQ("Импортирани ПК: 1", press());
    EXPECT_EQ(1, OverServer().CountRows("KARTA_PROFILAKTIKA2017")) << "committed when the run ended";

    server.Restart();
    // The attachment died with the server: this press finds out and drops it...
    EXPECT_EQ("Невалидн\x61 база!", press());
    EXPECT_FALSE(dm.dbMain.Connected());
    // ...so the next one attaches anew.
    EXPECT_EQ("Импортирани ПК: 1", press());
    EXPECT_EQ(2, OverServer().CountRows("KARTA_PROFILAKTIKA2017"));
}

TEST_F(TServerConnection, ServerGoneBeforeTheRunsCommitIsReportedAndCountsNothing)
{
    TTestCard good, bad;
    good.Values = bad.Values = {{"EGN", kEgn}, {"NumberAmbulSheet", kSheetNumber}, {"DateAmbulSheet", "2017-01-05"}};
    bad.Values["SCORE"] = "";
    const std::string cards = dir.File("cards.xml");
    WriteCardFile(cards, {{kUin, {good, bad}}});
    Tdm dm(dialogs, LogPath());
    dm.Password = server.ZenalitPassword();
    TXMLDocument document;
    // The second card fails; while its first box is up, the server goes away.
    dialogs.OnShown = [&](const TRecordingDialogs::TShown&) {
        dialogs.OnShown = nullptr;
        server.Stop();
    };

    ImportRun(dm, dialogs, cursor, document, Utf8ToWide(cards), Utf8ToWide(Remote()));

    std::vector<std::string> texts;
    for (const auto& shown : dialogs.Shown)
        texts.push_back(AnsiToUtf8(shown.Text));
    ASSERT_EQ(7u, texts.size()) << ::testing::PrintToString(texts);
    EXPECT_EQ("Exception class name = EVariantTypeCastError", texts[0]);
    // The commit that should have saved the first card's row is reported as the failure it is.
    EXPECT_EQ("Exception class name = EIBInterBaseError", texts[3]);
    EXPECT_TRUE(texts[4].starts_with("Exception message = Error ")) << texts[4];
    EXPECT_EQ("Невалиден файл!", texts[5]);
    EXPECT_EQ("Импортирани ПК: 0", texts[6]) << "no row was saved";
    EXPECT_FALSE(dm.dbMain.Connected()) << "the dead attachment is dropped";
    EXPECT_EQ(0, host.CountRows("KARTA_PROFILAKTIKA2017"));
}
