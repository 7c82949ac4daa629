/*
 * Drives a whole import through the window's fields and button, then checks what it left behind:
 * the boxes shown, the log lines, the rows in the host database, and the state of connection,
 * transaction and cursor. A typical test builds cards with Card(), writes them to a file, lets
 * Seed add the matching doctors, patients and sheets, and calls Run. Boxes() and LogTexts() turn
 * the results into UTF-8 for comparison, while Cards() counts through the host's own attachment
 * and so sees committed rows. Boxes and log lines pile up over the runs of one test, so a test
 * that runs more than once clears the boxes or counts on from the earlier ones.
 */
#include "CardFiles.h"
#include "CodePage.h"
#include "DataModule.h"
#include "FormatSettings.h"
#include "HostDatabase.h"
#include "ImportRun.h"
#include "Logger.h"
#include "Main.h"
#include "RecordingDialogs.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace {

using TKind = TRecordingDialogs::TKind;

// A box as the test reads it: its kind and its text (UTF-8; for the exception boxes
// "class: message").
struct TBox {
    TKind Kind;
    std::string Text;
    friend bool operator==(const TBox&, const TBox&) = default;
    // Lets a failed comparison print the box as text. The kind appears as its number.
    friend std::ostream& operator<<(std::ostream& os, const TBox& b)
    {
        return os << "{" << static_cast<int>(b.Kind) << ", \"" << b.Text << "\"}";
    }
};

// A card with patient identifiers and a sheet number of its own, so every card of a file
// matches exactly one patient and one sheet.
TTestCard Card(int n)
{
    // Adding 100 keeps the suffix at three digits, so the identifiers keep their length: Card(1)
    // gives k = "101", EGN "7501011101" and sheet number "000101". The tests below spell out these
    // numbers in their expected log lines and boxes. Leaves that are not set here are left to the
    // defaults of the card writer.
    const std::string k = std::to_string(100 + n);
    TTestCard card;
    card.Values = {{"EGN", "7501011" + k}, {"LNCH", "1000000" + k}, {"SS_No", "SS-" + k},
                   {"EHIC_No", "EHIC-" + k},  {"PersID_No", "PID-" + k},  {"NumberAmbulSheet", "000" + k}};
    return card;
}

// A host database seeded for card files, the window with the data module as the program
// has them, and the recording dialogs they report to.
class ImportRun : public ::testing::Test {
protected:
    // The host database is created inside dir, so dir has to be declared before host. The data
    // module comes before the window because the window is handed a reference to it.
    ImportRun() : host(THostDatabase::Create(dir.File("host.gdb")))
    {
        dm = std::make_unique<Tdm>(dialogs, LogPath());
        frm = std::make_unique<TfrmMain>(dialogs, cursor, openDialog);
        frm->SetDataModule(*dm);
    }

    std::string LogPath() const { return dir.File("Dornesta.log"); }
    // The Cyrillic file name sends a path outside ASCII through the window, the loader and the log
    // in the tests that use it.
    std::string CardPath() const { return dir.File("карти.xml"); }
    std::string DatabasePath() const { return host.Name(); }

    // Adds the doctors, patients and sheets that the cards name; "skip" leaves out the
    // doctor, patient or sheet of the card with that sheet number.
    void Seed(const std::vector<TTestDoctor>& doctors, const std::string& skipDoctor = {},
              const std::string& skipPatient = {}, const std::string& skipSheet = {})
    {
        // skipDoctor is compared with a UIN, the other two with a sheet number. The empty default
        // leaves out nothing as long as no doctor or card has an empty one. Leaving out a doctor
        // also leaves out the patients and sheets of all its cards.
        for (const TTestDoctor& doctor : doctors) {
            if (doctor.Uin == skipDoctor)
                continue;
            const int doctorId = host.AddDoctor(doctor.Uin);
            for (const TTestCard& card : doctor.Cards) {
                // Takes the card's own value when the test set one, even an empty one, and the
                // default otherwise. The database is thus seeded with the same value that the file
                // is meant to carry.
                auto value = [&card](const char* tag) {
                    auto it = card.Values.find(tag);
                    return it != card.Values.end() ? it->second : DefaultCardValue(tag);
                };
                const std::string number = value("NumberAmbulSheet");
                // Without the patient there is no key to hang the sheet on, so the sheet is left
                // out as well.
                if (number == skipPatient)
                    continue;
                // A card without EGN is found by its personal ID alone.
                const int patientId = value("EGN").empty()
                                          ? host.AddPatient(value("PersID_No"))
                                          : host.AddPatient(value("EGN"), value("SS_No"), value("EHIC_No"));
                // Only the sheet is left out here; its doctor and patient are in place, so the
                // lookups before the sheet succeed. The seeded date is 2017-03-15 whatever
                // DateAmbulSheet the card has, so a test with other dates adds its own sheets.
                if (number != skipSheet)
                    host.AddSheet(number, {2017, 3, 15}, doctorId, patientId);
            }
        }
    }

    // Types the two paths into the fields and presses "Импорт".
    void Run(const std::string& cardFile, const std::string& database)
    {
        // setText replaces what an earlier Run left in the field, so an empty argument really
        // empties it. The click is handled before mouseClick returns, so results can be read
        // straight after Run.
        frm->edtXMLfile->setText(QString::fromStdString(cardFile));
        frm->edtGDBfile->setText(QString::fromStdString(database));
        QTest::mouseClick(frm->btn1, Qt::LeftButton);
    }
    void Run() { Run(CardPath(), DatabasePath()); }

    // The boxes shown so far, texts in UTF-8.
    std::vector<TBox> Boxes() const
    {
        std::vector<TBox> out;
        for (const auto& shown : dialogs.Shown) {
            // The dialogs record texts in the ANSI code page, while the literals of these tests
            // are UTF-8, so each text is converted before it is compared.
            const std::string text = AnsiToUtf8(shown.Text);
            out.push_back({shown.Kind, shown.ClassName.empty() ? text : shown.ClassName + ": " + text});
        }
        return out;
    }

    // The log's lines after the start line, time stamps cut off, in UTF-8. A line without a
    // stamp (the rest of a multi-line text) is kept as it is.
    std::vector<std::string> LogTexts() const
    {
        // Reads the file afresh on each call, so it can also be used while a run is still showing
        // a box.
        const std::string bytes = ReadFileBytes(LogPath());
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t end = bytes.find("\r\n", at);
            // Without a closing line break end is npos, and npos - at is still large enough for
            // substr to take the rest of the file.
            std::string line = bytes.substr(at, end - at);
            // A stamp is '[', sixteen characters and "] ", which makes 1 + 16 + 2 = 19. Both ends
            // are checked, and the size first, so that a short line or one that merely starts with
            // a bracket is left whole.
            if (line.size() >= 19 && line[0] == '[' && line.compare(17, 2, "] ") == 0)
                line.erase(0, 19);
            lines.push_back(AnsiToUtf8(line));
            at = end == std::string::npos ? bytes.size() : end + 2;
        }
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and the check below keeps front() away from an empty vector.
        EXPECT_FALSE(lines.empty());
        if (!lines.empty()) {
            EXPECT_EQ(AnsiToUtf8(LogStartLineText()), lines.front());
            lines.erase(lines.begin());
        }
        return lines;
    }

    // Rows that the data module has inserted but not yet committed are not counted, which lets the
    // tests tell when a commit happens.
    int Cards() { return host.CountRows("KARTA_PROFILAKTIKA2017"); }

    // Members are destroyed in reverse order: the window goes before the data module, and both go
    // before the dialogs and the cursor they hold references to. The directory goes last, after
    // the database inside it. Keep this order when adding members.
    TTempDir dir;
    THostDatabase host;
    TRecordingDialogs dialogs;
    TRecordingCursor cursor;
    TScriptedOpenDialog openDialog;
    TFormatSettingsGuard formats;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TfrmMain> frm;
};

// The same text starts the count box and the last log line of a run that gets as far as the count.
const std::string kCount = "Импортирани ПК: ";

} // namespace

TEST_F(ImportRun, ImportsEveryCardAndCommitsBeforeTheCount)
{
    // The first two cards cover both values of every flag. The third has no EGN, so its patient
    // has to be found by the personal ID.
    TTestCard allTrue = Card(1), allFalse = Card(2), byPersonalId = Card(3);
    allTrue.AllFlags = "true";
    allFalse.AllFlags = "false";
    byPersonalId.Values["EGN"] = "";
    // The time of day stays in the log line but is dropped from ISSUE_DATE, as the checks below
    // show.
    byPersonalId.Values["DateAmbulSheet"] = "2017-03-15T10:30:00";
    const std::vector<TTestDoctor> doctors = {{"1000000011", {allTrue, allFalse}}, {"1000000022", {byPersonalId}}};
    WriteCardFile(CardPath(), doctors);
    Seed(doctors);

    // Nothing is committed card by card, and everything before the count is shown.
    std::vector<int> committed;
    dialogs.OnShown = [&](const TRecordingDialogs::TShown&) { committed.push_back(Cards()); };
    // A button emits pressed on the way down, before clicked. The first entry is therefore the
    // count before the import, and the second comes from the count box: {0, 3}. A commit after the
    // box would give {0, 0}.
    QObject::connect(frm->btn1, &QPushButton::pressed, [&] { committed.push_back(Cards()); });

    Run();

    EXPECT_EQ((std::vector<TBox>{{TKind::Information, kCount + "3"}}), Boxes());
    EXPECT_EQ((std::vector<int>{0, 3}), committed);
    EXPECT_EQ((std::vector<std::string>{"000101/2017-03-15", "000102/2017-03-15", "000103/2017-03-15T10:30:00",
                                        kCount + "3"}),
              LogTexts());
    EXPECT_FALSE(cursor.Hourglass);
    EXPECT_FALSE(dm->traMain.Active());
    EXPECT_TRUE(dm->dbMain.Connected()) << "the attachment is kept for the next run";

    const std::vector<THostRow> rows = host.CardRows();
    ASSERT_EQ(3u, rows.size());
    // Seed adds the sheets in card order, so sheet i by ID belongs to card i, and PREGLED_ID can
    // be checked by position.
    const std::vector<THostRow> sheets = host.Select("select ID from PREGLED order by ID");
    // Card() sets none of the numbers checked here, so they are the same on all three rows.
    // Whether each column takes its own value is left to the next test.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const THostRow& row = rows[i];
        EXPECT_EQ(sheets[i].at("ID"), row.at("PREGLED_ID"));
        EXPECT_EQ("2017-03-15 00:00:00", row.at("ISSUE_DATE"));
        EXPECT_EQ("-1", row.at("NOMER"));
        EXPECT_EQ("Y", row.at("IS_PRINTED"));
        EXPECT_EQ("7", row.at("SCORE"));
        EXPECT_EQ("12", row.at("FINDRISK"));
        EXPECT_EQ("10.5", row.at("CIGARETESCOUNT71"));
        EXPECT_EQ("172", row.at("BDHEIGHT39"));
        EXPECT_EQ("27.4", row.at("BDITM41"));
        EXPECT_EQ("4.2", row.at("MDINONHDL73"));
        EXPECT_EQ("1.2", row.at("MDIHDL50"));
        EXPECT_EQ("85", row.at("BDDIASTOLNO43"));
    }
    for (const std::string& tag : CardFlagTags()) {
        std::string column;
        // The column name is the tag in capitals, such as HPVVAKSINA69 for HPVvaksina69. The cast
        // to unsigned char is needed because toupper is undefined for negative values other than
        // EOF.
        for (char c : tag)
            column.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        SCOPED_TRACE(column);
        // Row 0 is the card with all flags true and row 1 the one with all flags false. The third
        // card is not checked for flags.
        EXPECT_EQ("Y", rows[0].at(column));
        EXPECT_EQ("N", rows[1].at(column));
    }
    // Guards the loop above: a shortened tag list would otherwise pass with fewer columns checked.
    EXPECT_EQ(30u, CardFlagTags().size());
}

// Every column is checked by name against the one card value it must take. The cards are
// made so that no column could take another's value unnoticed: flag i of card k is bit k of
// i + 1, so every two flags differ on some card and none is always true or always false;
// every number and date is its own on every card; and the sheets, patients and doctors of
// the host database are numbered apart.
TEST_F(ImportRun, EveryColumnTakesItsOwnCardValue)
{
    // Exactly one source applies to each column: a constant, a card leaf, or, when both pointers
    // are null, the key of the card's sheet.
    struct TColumn {
        const char* name;
        const char* tag;      // the card leaf it takes; nullptr for the sheet key and the constants
        const char* constant; // the value of a constant column
    };
    const TColumn columns[] = {
        {"PREGLED_ID", nullptr, nullptr},
        {"ISSUE_DATE", "DateAmbulSheet", nullptr},
        {"CIGARETESCOUNT71", "CigaretesCount71", nullptr},
        {"SEDENTARYLIFE02", "SedentaryLife02", nullptr},
        {"PROLONGEDHRT04", "ProlongedHRT04", nullptr},
        {"MENARCHE07", "Menarche07", nullptr},
        {"PREGNANCY08", "Pregnancy08", nullptr},
        {"TYPE2DIABETES09", "Type2Diabetes09", nullptr},
        {"PREDIABETIC10", "Prediabetic10", nullptr},
        {"DYSLIPIDAEMIA11", "Dyslipidaemia11", nullptr},
        {"IMMUNOSUPPRESSED15", "Immunosuppressed15", nullptr},
        {"WOMENCANCERS18", "WomenCancers18", nullptr},
        {"BENIGNMAMMARY19", "BenignMammary19", nullptr},
        {"COLORECTALCARCINOMA21", "ColorectalCarcinoma21", nullptr},
        {"CELIACDISEASE25", "CeliacDisease25", nullptr},
        {"DYNAMISMPSA28", "DynamismPSA28", nullptr},
        {"ADENOMA61", "Adenoma61", nullptr},
        {"POLYP62", "Polyp62", nullptr},
        {"CROHN63", "Crohn63", nullptr},
        {"COLITIS64", "Colitis64", nullptr},
        {"TYPE1DIABETES65", "Type1Diabetes65", nullptr},
        {"FRUITSVEGETABLES66", "FruitsVegetables66", nullptr},
        {"ANTIHIPERTENZIVNI67", "Antihipertenzivni67", nullptr},
        {"PREGNANCYCHILDBIRTH68", "PregnancyChildbirth68", nullptr},
        {"HPVVAKSINA69", "HPVvaksina69", nullptr},
        {"ILLNESSIBS_MSB29", "IllnessIBS_MSB29", nullptr},
        {"DIABETESRELATIVES31", "DiabetesRelatives31", nullptr},
        {"NEOCERVIX32", "NeoCervix32", nullptr},
        {"RELATIVESBREAST33", "RelativesBreast33", nullptr},
        {"NEOREKTOSIGMOIDE35", "NeoRektosigmoide35", nullptr},
        {"PROSTATECARCINOMA38", "ProstateCarcinoma38", nullptr},
        {"DIABETESRELATIVESSECOND70", "DiabetesRelativesSecond70", nullptr},
        {"BDHEIGHT39", "bdHeight39", nullptr},
        {"BDWEIGHT40", "bdWeight40", nullptr},
        {"BDITM41", "bdITM41", nullptr},
        {"BDSYSTOLNO42", "bdSystolno42", nullptr},
        {"BDDIASTOLNO43", "bdDiastolno43", nullptr},
        {"BDGIRTWAIST44", "bdGirtWaist44", nullptr},
        {"MDILDL45", "mdiLDL45", nullptr},
        {"MDITH46", "mdiTH46", nullptr},
        {"MDITG47", "mdiTG47", nullptr},
        {"MDIGLUCOSE48", "mdiGlucose48", nullptr},
        {"MDIPSA49", "mdiPSA49", nullptr},
        {"MDIHDL50", "mdiHDL50", nullptr},
        {"NOMER", nullptr, "-1"},
        {"IS_PRINTED", nullptr, "Y"},
        {"SCORE", "SCORE", nullptr},
        {"ISFULL", "IsFull", nullptr},
        {"FINDRISK", "FINDRISK", nullptr},
        {"MDINONHDL73", "mdiNonHDL73", nullptr},
    };
    // The position of a tag in these two lists decides its test value, and the list it stands in
    // decides whether that value is whole or has decimals.
    const char* const integers[] = {"bdHeight39", "bdWeight40",   "bdSystolno42", "bdDiastolno43",
                                    "bdGirtWaist44", "SCORE", "FINDRISK"};
    const char* const doubles[] = {"CigaretesCount71", "bdITM41", "mdiLDL45", "mdiTH46",    "mdiTG47",
                                   "mdiGlucose48",     "mdiPSA49", "mdiHDL50", "mdiNonHDL73"};
    const std::vector<std::string>& flags = CardFlagTags();
    const int cardCount = 5; // 2^5 > 30 flag patterns + all false + all true

    std::vector<TTestCard> cards;
    // Example for the flags: the one at index 4 has the pattern 5 = 00101 in binary, so it is true
    // on cards 0 and 2 and false on 1, 3 and 4. Thirty flags use the patterns 1 to 30, which
    // leaves out 0 (always false) and 31 (always true).
    for (int k = 0; k < cardCount; ++k) {
        TTestCard card = Card(k + 1);
        // Gives the dates 2017-03-10 to 2017-03-14. The sheets added further down must carry the
        // same ones.
        card.Values["DateAmbulSheet"] = "2017-03-1" + std::to_string(k);
        for (std::size_t i = 0; i < flags.size(); ++i)
            card.Values[flags[i]] = ((i + 1) >> k) & 1 ? "true" : "false";
        // The hundreds tell the leaf and the units tell the card: bdWeight40, at index 1, is 202
        // on card 2.
        for (std::size_t j = 0; j < std::size(integers); ++j)
            card.Values[integers[j]] = std::to_string(100 * (j + 1) + k);
        // The whole part tells the leaf and the first decimal the card: CigaretesCount71 is 1.35
        // on card 2. The closing 5 avoids a trailing zero, which matters because the value is
        // compared as text when it is read back.
        for (std::size_t j = 0; j < std::size(doubles); ++j)
            card.Values[doubles[j]] = std::to_string(j + 1) + "." + std::to_string(k + 1) + "5";
        cards.push_back(card);
    }
    const std::vector<TTestDoctor> doctors = {{"1000000011", {cards[0], cards[1], cards[2]}},
                                              {"1000000022", {cards[3], cards[4]}}};
    WriteCardFile(CardPath(), doctors);

    // Rows of nobody's cards first, so that doctors, patients and sheets get keys apart.
    const int otherDoctor = host.AddDoctor("9999999999");
    // One patient here and four below make five, against one doctor and twenty sheets. If each
    // table counts its keys from 1, the doctors of the cards get 2 and 3, their patients 6 to 10
    // and their sheets 21 to 25.
    const int otherPatient = host.AddPatient("9999999999");
    for (int i = 0; i < 4; ++i)
        host.AddPatient("999999999" + std::to_string(i));
    for (int i = 0; i < 20; ++i)
        host.AddSheet("999" + std::to_string(i), {2017, 1, 1}, otherDoctor, otherPatient);
    std::vector<int> sheetIds;
    for (const TTestDoctor& doctor : doctors) {
        const int doctorId = host.AddDoctor(doctor.Uin);
        for (const TTestCard& card : doctor.Cards) {
            const int patientId =
                host.AddPatient(card.Values.at("EGN"), card.Values.at("SS_No"), card.Values.at("EHIC_No"));
            // The running index over both doctors, taken before the sheet is added, so that day 10
            // + k equals the date written into card k.
            const int k = static_cast<int>(sheetIds.size());
            sheetIds.push_back(host.AddSheet(card.Values.at("NumberAmbulSheet"), {2017, 3, static_cast<std::uint16_t>(10 + k)}, doctorId, patientId));
            // Checks the separation itself, so the test does not depend on how the database
            // numbers its rows. With equal keys a doctor or patient key in PREGLED_ID would go
            // unnoticed.
            ASSERT_NE(doctorId, sheetIds.back());
            ASSERT_NE(patientId, sheetIds.back());
            ASSERT_NE(doctorId, patientId);
        }
    }

    Run();
    // Stops the test if a card failed, since the comparison by position below needs all five rows.
    ASSERT_EQ((std::vector<TBox>{{TKind::Information, kCount + "5"}}), Boxes());
    // The window still refers to the data module, so no Run may follow this line.
    dm.reset(); // ends the data module, which commits

    const std::vector<THostRow> rows = host.CardRows();
    ASSERT_EQ(static_cast<std::size_t>(cardCount), rows.size());
    for (int k = 0; k < cardCount; ++k) {
        const TTestCard& card = cards[k];
        const THostRow& row = rows[k];
        // Catches a column of the table that the list above does not name.
        EXPECT_EQ(std::size(columns) + 1, row.size()) << "the 50 columns and the row's own ID";
        for (const TColumn& column : columns) {
            SCOPED_TRACE(std::string(column.name) + " of card " + std::to_string(k));
            std::string expected;
            // The sheet key has no tag, so it must be settled before any branch that reads
            // column.tag.
            if (column.constant)
                expected = column.constant;
            else if (!column.tag)
                expected = std::to_string(sheetIds[k]);
            else if (std::string(column.tag) == "DateAmbulSheet")
                expected = card.Values.at(column.tag) + " 00:00:00";
            else if (std::find(flags.begin(), flags.end(), column.tag) != flags.end())
                expected = card.Values.at(column.tag) == "true" ? "Y" : "N";
            else
                expected = card.Values.at(column.tag);
            // A missing column ends the test here with its name in the trace, instead of an
            // exception from at().
            ASSERT_TRUE(row.count(column.name));
            EXPECT_EQ(expected, row.at(column.name));
        }
    }
}

TEST_F(ImportRun, DatabaseThatCannotBeOpenedEndsTheRunBeforeTheCardFile)
{
    WriteCardFile(CardPath(), {{"1000000011", {Card(1)}}});
    // Nothing creates this file. The card file, on the other hand, is valid, so the database is
    // the one thing that can end the run.
    const std::string missing = dir.File("няма.gdb");

    Run(CardPath(), missing);

    // The Latin "a" in both texts.
    EXPECT_EQ((std::vector<TBox>{{TKind::Error, "Невалидн\x61 база!"}}), Boxes());
    EXPECT_EQ((std::vector<std::string>{missing + ";Невалидн\x61 база"}), LogTexts());
    // The eight letters before it take one byte each in the ANSI text, so index 8 is the ninth
    // letter. The literals above write it as \x61 because a Latin "a" cannot be told from the
    // Cyrillic one by eye; the space after it ends the escape.
    EXPECT_EQ('a', InvalidDatabaseDialogText()[8]);
    EXPECT_FALSE(frm->XMLDocument1.GetActive()) << "the card file is not loaded";
    EXPECT_FALSE(cursor.Hourglass);
}

// One way for a run to end because a doctor, patient or sheet is not in the database. One of the
// three skip values is set and goes to Seed; the empty ones leave out nothing.
struct TNotFoundCase {
    const char* name;
    const char* skipDoctor;
    const char* skipPatient;
    const char* skipSheet;
    // Cards imported before the one that ends the run.
    int earlierRows;
    // What follows the card file's path in the log line.
    const char* log;
    const char* dialog;
};

// googletest calls this to print the parameter. Without it the struct would be shown as raw bytes.
void PrintTo(const TNotFoundCase& c, std::ostream* os) { *os << c.name; }

class ImportRunNotFound : public ImportRun, public ::testing::WithParamInterface<TNotFoundCase> {};

TEST_P(ImportRunNotFound, CommitsTheEarlierRowsClosesTheDatabaseAndShowsNoCount)
{
    const TNotFoundCase& c = GetParam();
    // The missing doctor is the third, reached after four cards, while the missing patient or
    // sheet belongs to card 4, reached after three. Rows of more than one doctor are therefore
    // waiting to be committed in each case.
    const std::vector<TTestDoctor> doctors = {
        {"1000000011", {Card(1), Card(2)}}, {"1000000022", {Card(3), Card(4)}}, {"1000000033", {Card(5)}}};
    WriteCardFile(CardPath(), doctors);
    Seed(doctors, c.skipDoctor, c.skipPatient, c.skipSheet);
    // What stands when the exit shows its box: by then the connection is closed, the earlier
    // rows are visible to another attachment, and the exit's log line is written.
    struct TAtTheBox {
        bool connected;
        int committedRows;
        std::string lastLogLine;
    };
    std::vector<TAtTheBox> atTheBox;
    // Takes the state at the moment the box appears. Checks made after Run could not tell whether
    // the commit, the close and the log line came before the box or after it.
    dialogs.OnShown = [&](const TRecordingDialogs::TShown&) {
        const std::vector<std::string> log = LogTexts();
        atTheBox.push_back({dm->dbMain.Connected(), Cards(), log.empty() ? "" : log.back()});
    };

    Run();

    EXPECT_EQ((std::vector<TBox>{{TKind::Error, c.dialog}}), Boxes());
    // Must hold before the element is read below. It also shows that no second box, such as the
    // count, appeared.
    ASSERT_EQ(1u, atTheBox.size());
    EXPECT_FALSE(atTheBox[0].connected) << "closed before the box";
    EXPECT_EQ(c.earlierRows, atTheBox[0].committedRows) << "committed before the box";
    EXPECT_EQ(CardPath() + c.log, atTheBox[0].lastLogLine) << "logged before the box";
    const std::vector<std::string> log = LogTexts();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(CardPath() + c.log, log.back());
    EXPECT_EQ(static_cast<std::size_t>(c.earlierRows) + 1, log.size()) << "a line per imported card, no count";
    EXPECT_EQ(c.earlierRows, Cards()) << "committed at the exit";
    EXPECT_FALSE(dm->dbMain.Connected());
    EXPECT_FALSE(dm->traMain.Active());
    EXPECT_FALSE(cursor.Hourglass);
}

// The log separates the patient's four identifiers with slashes, while the box runs the first
// three together: 7501011104, 1000000104 and SS-104 become "75010111041000000104SS-104". The boxes
// break the line with a single \r.
INSTANTIATE_TEST_SUITE_P(
    Exits, ImportRunNotFound,
    ::testing::Values(
        TNotFoundCase{"Doctor", "1000000033", "", "", 4, ";Ненамерен лекар;1000000033", "Ненамерен лекар!\r1000000033"},
        TNotFoundCase{"Patient", "", "000104", "", 3, ";Ненамерен пациент;7501011104/1000000104/SS-104/EHIC-104",
                      "Ненамерен пациент!\r75010111041000000104SS-104"},
        TNotFoundCase{"Sheet", "", "", "000104", 3, ";Ненамерен амб. лист;000104/2017-03-15",
                      "Ненамерен амб. лист!\r000104/2017-03-15"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// The boxes of a run that the general handler ended, after count cards were imported.
std::vector<TBox> FailureBoxes(const std::string& className, const std::string& message, int count)
{
    // The count box closes the list even when nothing was imported. The log holds the same failure
    // as one line: the error text, the card path, the class name and the message with nothing
    // between them.
    return {{TKind::Message, "Exception class name = " + className},
            {TKind::Message, "Exception message = " + message},
            {TKind::Error, "Невалиден файл!"},
            {TKind::Information, kCount + std::to_string(count)}};
}

const std::string kTypeCast = "EVariantTypeCastError";
std::string CastMessage(const char* from, const char* to)
{
    // An empty leaf and a leaf of a missing group both read as Null, while text that does not
    // parse reads as String. CastMessage("Null", "Integer") is thus what an empty SCORE gives.
    return std::string("Could not convert variant of type (") + from + ") into type (" + to + ")";
}

} // namespace

TEST_F(ImportRun, FailureMidFileKeepsTheEarlierRowsAndShowsTheCount)
{
    TTestCard bad = Card(3);
    bad.Values["SCORE"] = "";
    // The good card after the bad one shows that the run stops at the failure: 000104 gets neither
    // a row nor a log line, and the count stays 2.
    const std::vector<TTestDoctor> doctors = {{"1000000011", {Card(1), Card(2), bad, Card(4)}}};
    WriteCardFile(CardPath(), doctors);
    Seed(doctors);

    Run();

    EXPECT_EQ(FailureBoxes(kTypeCast, CastMessage("Null", "Integer"), 2), Boxes());
    EXPECT_EQ((std::vector<std::string>{"000101/2017-03-15", "000102/2017-03-15",
                                        "Невалиден файл!" + CardPath() + kTypeCast + CastMessage("Null", "Integer"),
                                        kCount + "2"}),
              LogTexts());
    EXPECT_FALSE(dm->traMain.Active()) << "the rows before the failure are committed before the count";
    EXPECT_EQ(2, Cards());
}

// Each card value is read when its parameter is bound, in the fill order; a card with two
// bad values reports the one bound first, and no row is written for it.
TEST_F(ImportRun, FirstBadValueInTheFillOrderDecides)
{
    // values overrides leaves of Card(1), and missing names the groups left out of the file.
    struct Row {
        const char* name;
        std::map<std::string, std::string> values;
        std::set<std::string> missing;
        std::string className;
        std::string message;
    };
    // In the first six cases both defects would fail, but with different types in the message, so
    // the message tells which was read first. In the first one, HPVvaksina69 would report String
    // to Boolean, and the missing family group reports Null to Boolean. The last two have a single
    // defect each: 2147483648 is 2^31, one more than a 32-bit Integer holds, and "<b/>" puts an
    // element where text belongs.
    const Row rows[] = {
        {"missing family group before a bad personal flag", {{"HPVvaksina69", "maybe"}}, {"AnamnesisFamily"},
         kTypeCast, CastMessage("Null", "Boolean")},
        {"empty cigarette count before any flag", {{"CigaretesCount71", ""}, {"SedentaryLife02", ""}}, {},
         kTypeCast, CastMessage("Null", "Double")},
        {"missing laboratory group before FINDRISK", {{"FINDRISK", "abc"}}, {"MDI"}, kTypeCast,
         CastMessage("Null", "Double")},
        {"FINDRISK before the family flags", {{"FINDRISK", "abc"}, {"DiabetesRelatives31", "abc"}}, {}, kTypeCast,
         CastMessage("String", "Integer")},
        {"missing biometric group before the laboratory values", {{"mdiLDL45", "abc"}}, {"BiometricData"},
         kTypeCast, CastMessage("Null", "Integer")},
        {"SCORE before IsFull", {{"SCORE", "abc"}, {"IsFull", "maybe"}}, {}, kTypeCast,
         CastMessage("String", "Integer")},
        {"FINDRISK beyond 32 bits", {{"FINDRISK", "2147483648"}}, {}, "EVariantOverflowError",
         "Overflow while converting variant of type (String) into type (Integer)"},
        {"element inside a flag", {{"SedentaryLife02", "<b/>"}}, {}, "EXMLDocError",
         "Element does not contain a single text node"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TTestCard card = Card(1);
        for (const auto& [tag, value] : row.values)
            card.Values[tag] = value;
        card.Missing = row.missing;
        const std::vector<TTestDoctor> doctors = {{"1000000011", {card}}};
        WriteCardFile(CardPath(), doctors);
        // Every case uses Card(1), so without the deletes the card would find its patient and
        // sheet more than once from the second case on. Sheets go first because they carry the
        // keys of the other two.
        host.Execute("delete from PREGLED");
        host.Execute("delete from PACIENT");
        host.Execute("delete from DOCTOR");
        Seed(doctors);
        dialogs.Shown.clear();

        Run();

        EXPECT_EQ(FailureBoxes(row.className, row.message, 0), Boxes());
        EXPECT_EQ(0, Cards());
    }
}

TEST_F(ImportRun, MalformedSheetDateFailsBeforeTheSheetLookup)
{
    TTestCard card = Card(1);
    // Three things are wrong with this card, and the date has to win over the missing sheet and
    // the empty SCORE. The message names 'ab' and not '1x', so the day is converted before the
    // month.
    card.Values["DateAmbulSheet"] = "2017-1x-ab";
    card.Values["SCORE"] = "";
    const std::vector<TTestDoctor> doctors = {{"1000000011", {card}}};
    WriteCardFile(CardPath(), doctors);
    Seed(doctors, "", "", "000101"); // the sheet is not there either

    Run();

    EXPECT_EQ(FailureBoxes("EConvertError", "'ab' is not a valid integer value", 0), Boxes());
}

TEST_F(ImportRun, CardWithMalformedValuesWhoseSheetIsMissingEndsInTheSheetExit)
{
    TTestCard card = Card(1);
    // With the sheet in place this value or the missing MDI group would end the run in the general
    // handler. The sheet box shows that the lookup comes before these values are read.
    card.Values["SCORE"] = "abc";
    card.Missing = {"MDI"};
    const std::vector<TTestDoctor> doctors = {{"1000000011", {card}}};
    WriteCardFile(CardPath(), doctors);
    Seed(doctors, "", "", "000101");

    Run();

    EXPECT_EQ((std::vector<TBox>{{TKind::Error, "Ненамерен амб. лист!\r000101/2017-03-15"}}), Boxes());
}

TEST_F(ImportRun, SecondRunOfTheSameFileImportsItAgain)
{
    const std::vector<TTestDoctor> doctors = {{"1000000011", {Card(1), Card(2)}}};
    WriteCardFile(CardPath(), doctors);
    Seed(doctors);

    Run();
    EXPECT_EQ(2, Cards());
    Run(); // the same cards again: nothing checks earlier imports

    EXPECT_EQ(4, Cards());
    // One box per run, and each count covers its own run: 2 and 2, not 2 and 4.
    EXPECT_EQ((std::vector<TBox>{{TKind::Information, kCount + "2"}, {TKind::Information, kCount + "2"}}), Boxes());
}

// A commit that the database refuses (once: a commit trigger counts its refusals in a
// sequence, which no rollback takes back) at every place where a run commits its rows.
TEST_F(ImportRun, RefusedCommitIsReportedRollsTheRowsBackAndCountsNothing)
{
    // Each case reaches a commit by another route, with two or three rows waiting to be saved.
    struct Row {
        const char* name;
        std::string skipSheet;  // ends the run in the sheet exit at that card
        int badCard;            // a card with an empty SCORE ends it in the general handler
        std::vector<TBox> firstBoxes; // before the boxes of the refused commit
        std::vector<std::string> firstLog;
    };
    const std::string bad = "Невалиден файл!" + CardPath() + kTypeCast + CastMessage("Null", "Integer");
    // The sheet exit has no box of its own in firstBoxes: its commit comes before its box, so the
    // refusal takes over. The general handler shows its three boxes first and commits afterwards,
    // so these stay in front of the refusal's boxes.
    const Row rows[] = {
        {"completed run", {}, 0, {}, {"000101/2017-03-15", "000102/2017-03-15", "000103/2017-03-15"}},
        {"sheet exit", "000103", 0, {}, {"000101/2017-03-15", "000102/2017-03-15"}},
        {"general handler", {}, 3, {{TKind::Message, "Exception class name = " + kTypeCast},
                                    {TKind::Message, "Exception message = " + CastMessage("Null", "Integer")},
                                    {TKind::Error, "Невалиден файл!"}},
         {"000101/2017-03-15", "000102/2017-03-15", bad}},
    };
    // Column 159 is where the word EXCEPTION starts in the trigger text below, which is one line
    // once its pieces are joined. Any change to that text before this word moves the column.
    const std::string refused = "exception 1\r\nE_NO_COMMIT\r\ncommit refused\r\n"
                                "At trigger 'REFUSE_ONCE' line: 1, col: 159";
    host.Execute("CREATE EXCEPTION E_NO_COMMIT 'commit refused'");
    host.Execute("CREATE SEQUENCE G_REFUSALS");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied from the dependent rows upwards: cards carry sheet keys, and sheets carry doctor
        // and patient keys.
        host.Execute("delete from KARTA_PROFILAKTIKA2017");
        host.Execute("delete from PREGLED");
        host.Execute("delete from PACIENT");
        host.Execute("delete from DOCTOR");
        // From 0, the next GEN_ID returns 1, and that commit is refused. Later commits get 2 and
        // more and go through. This has to be repeated for each case, because the previous one has
        // used up its refusal.
        host.Execute("ALTER SEQUENCE G_REFUSALS RESTART WITH 0");
        // The trigger fires for the commits of all attachments, including those made while
        // seeding. The EXISTS test lets these pass without touching the sequence, since no card
        // row is there yet, and so saves the refusal for the run.
        host.Execute("RECREATE TRIGGER REFUSE_ONCE ACTIVE ON TRANSACTION COMMIT AS BEGIN "
                     "IF (EXISTS(SELECT 1 FROM KARTA_PROFILAKTIKA2017)) THEN "
                     "IF (GEN_ID(G_REFUSALS, 1) = 1) THEN EXCEPTION E_NO_COMMIT; END");
        std::vector<TTestCard> cards = {Card(1), Card(2), Card(3)};
        // badCard counts from 1, and 0 stands for no bad card.
        if (row.badCard)
            cards[static_cast<std::size_t>(row.badCard - 1)].Values["SCORE"] = "";
        const std::vector<TTestDoctor> doctors = {{"1000000011", cards}};
        WriteCardFile(CardPath(), doctors);
        Seed(doctors, {}, {}, row.skipSheet);
        dialogs.Shown.clear();
        // The log keeps growing over the three cases, so the comparison below starts after the
        // lines already there.
        const std::size_t linesBefore = LogTexts().size();

        Run();

        std::vector<TBox> boxes = row.firstBoxes;
        // The count is 0 although cards were inserted and logged, because the refused commit took
        // their rows back.
        for (const TBox& box : FailureBoxes("EIBInterBaseError", refused, 0))
            boxes.push_back(box);
        EXPECT_EQ(boxes, Boxes());
        std::vector<std::string> log = row.firstLog;
        // The message's lines are lines of the log too.
        log.push_back("Невалиден файл!" + CardPath() + "EIBInterBaseErrorexception 1");
        // These lines carry no stamp, so LogTexts returns them as they are, as separate lines.
        log.insert(log.end(), {"E_NO_COMMIT", "commit refused", "At trigger 'REFUSE_ONCE' line: 1, col: 159"});
        log.push_back(kCount + "0");
        const std::vector<std::string> texts = LogTexts();
        EXPECT_EQ(log, std::vector<std::string>(texts.begin() + static_cast<std::ptrdiff_t>(linesBefore), texts.end()));
        EXPECT_EQ(0, Cards());
        EXPECT_FALSE(dm->traMain.Active()) << "nothing is left for a later commit to save";

        // The refusal is spent: the next press imports the same rows, and they stay.
        dialogs.Shown.clear();
        Run();
        // The sheet exit and the bad card end the second run at card 3 again, this time with a
        // commit that holds, so two rows stay. The completed run keeps all three.
        EXPECT_EQ(row.skipSheet.empty() && !row.badCard ? 3 : 2, Cards());
    }
}

TEST_F(ImportRun, EmptyCardFieldFailsFirstAndThenReloadsTheLastFile)
{
    const std::vector<TTestDoctor> doctors = {{"1000000011", {Card(1)}}};
    WriteCardFile(CardPath(), doctors);
    Seed(doctors);

    // Nothing has been loaded yet, so the empty name has no earlier file to fall back on.
    Run("", DatabasePath());
    EXPECT_EQ(FailureBoxes("EXMLDocError", "FileName cannot be blank", 0), Boxes());

    Run(dir.File("missing.xml"), DatabasePath());
    // Four boxes from each of the two failed runs. Index 4 is therefore the first box of the
    // second run.
    ASSERT_EQ(8u, Boxes().size());
    EXPECT_EQ("Exception class name = EDOMParseError", Boxes()[4].Text);

    Run(CardPath(), DatabasePath());
    // Adds the tenth box and a second row for the same card, hence the two rows at the end.
    Run("", DatabasePath());
    const std::vector<TBox> boxes = Boxes();
    ASSERT_EQ(10u, boxes.size());
    EXPECT_EQ((TBox{TKind::Information, kCount + "1"}), boxes[8]);
    EXPECT_EQ((TBox{TKind::Information, kCount + "1"}), boxes[9]) << "the empty field loaded the last file again";
    EXPECT_EQ(2, Cards());
}

TEST_F(ImportRun, LogThatBecomesUnwritableEndsTheRunInTheErrorBox)
{
    const std::vector<TTestDoctor> doctors = {{"1000000011", {Card(1), Card(2)}}};
    WriteCardFile(CardPath(), doctors);
    Seed(doctors);
    // chattr +i stops even root, as CI runs, from writing the file.
    const std::string freeze = "chattr +i '" + LogPath() + "' 2>/dev/null";
    // Needs a file system that knows the attribute and the right to set it. Where either is
    // lacking, the test is skipped.
    if (std::system(freeze.c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not available here";

    Run();
    // Undone before any check, because an immutable file can be neither written nor deleted, and
    // the temporary directory has to be removed afterwards.
    std::system(("chattr -i '" + LogPath() + "'").c_str());

    // The first card's line fails; the general handler shows its two boxes, then its own log
    // line fails too and the application's error box shows that failure.
    EXPECT_EQ((std::vector<TBox>{{TKind::Message, "Exception class name = EInOutError"},
                                 {TKind::Message, "Exception message = File access denied"},
                                 {TKind::Exception, "EInOutError: File access denied"}}),
              Boxes());
    EXPECT_EQ(1, Cards()) << "the row inserted before the failure is committed as the run is left";
}

TEST_F(ImportRun, ExampleCardsImportIntoTheSampleRows)
{
    // The sample database's rows, statement by statement, into this test's database.
    const std::string script = ReadFileBytes(ExamplesPath("sample-rows.sql"));
    std::size_t at = 0;
    // Picks out the INSERT statements and passes over anything between them. A statement ends at
    // the first semicolon, so the sample script must not have one inside a text value.
    while ((at = script.find("INSERT INTO", at)) != std::string::npos) {
        // If the last statement has no semicolon, end is npos: substr takes the rest of the
        // script, and the next find from npos ends the loop.
        const std::size_t end = script.find(';', at);
        host.Execute(script.substr(at, end - at));
        at = end;
    }

    Run(ExamplesPath("cards.xml"), DatabasePath());

    EXPECT_EQ((std::vector<TBox>{{TKind::Information, kCount + "3"}}), Boxes());
    EXPECT_EQ(3, Cards());
}
