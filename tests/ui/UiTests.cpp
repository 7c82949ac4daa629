/*
 * Checks the texts made for dialogs, then the Qt message boxes, cursor and file dialog that use
 * them. The text tests call plain functions over tables of cases. The dialog tests open real
 * dialogs, which block until answered, so ShowAndAnswer and ExecuteAndAnswer set up a watcher
 * first, make the blocking call and return what was recorded while the dialog was up. The cursor
 * test works on Qt's application-wide stack of override cursors, which its fixture empties
 * afterwards.
 */
#include "CodePage.h"
#include "DialogTexts.h"
#include "Exception.h"
#include "QtDialogs.h"
#include "QtTestSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The expected title is the part after the last slash, cut at its first dot, with the first
// character kept and the rest lowered: /opt/ИМПОРТ.Tool.x gives ИМПОРТ, then Импорт. A name that
// begins with a dot leaves nothing. The character outside the basic plane takes two UTF-16 units
// and must come through whole, with the BC after it lowered.
TEST(ApplicationTitle, FollowsTheProgramFileName)
{
    struct Row {
        const char* name;
        std::u16string path;
        std::u16string title;
    } rows[] = {
        {"plain name", u"/usr/bin/Dornesta", u"Dornesta"},
        {"upper case after the first", u"/opt/app/DORNESTA", u"Dornesta"},
        {"first letter kept as it is", u"/opt/app/dornesta", u"dornesta"},
        {"cut at the first dot", u"/opt/Import.Tool.x", u"Import"},
        {"Cyrillic lowered", u"/opt/ИМПОРТ.Tool.x", u"Импорт"},
        {"dot in a folder is no cut", u"/opt/my.dir/Prog.bin", u"Prog"},
        {"spaces and digits", u"/opt/Import TOOL 2.bin", u"Import tool 2"},
        {"no folder", u"PROG", u"Prog"},
        {"one letter", u"/a", u"a"},
        {"leading dot", u"/opt/.Hidden", u""},
        {"empty", u"", u""},
        {"first character outside the basic plane", u"/opt/\U0001D400BC", u"\U0001D400bc"},
        {"accented letters", u"/opt/ÄÖÜ.x", u"Äöü"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.title, ApplicationTitle(row.path));
    }
}

// The last character decides, by its code against the dot's 0x2E: a slash (0x2F) gets a full stop,
// a hyphen (0x2D) does not. The Cyrillic case needs an unsigned comparison, because a byte above
// 0x7F is negative where char is signed. An empty message has no last character and stays empty.
TEST(DialogTexts, FullStopOnlyAfterCharactersThatSortAfterADot)
{
    struct Row {
        const char* name;
        std::string message;
        std::string shown;
    } rows[] = {
        {"letter", "Access denied", "Access denied."},
        {"digit", "Code 5", "Code 5."},
        {"slash sorts after the dot", "a/", "a/."},
        {"question mark", "why?", "why?."},
        {"Cyrillic letter (byte above 0x7F)", Utf8ToAnsi("Грешка"), Utf8ToAnsi("Грешка.")},
        {"full stop", "Done.", "Done."},
        {"exclamation mark", "Stop!", "Stop!"},
        {"closing parenthesis", "(x)", "(x)"},
        {"hyphen", "a-", "a-"},
        {"space", "a ", "a "},
        {"line end", "a\r\n", "a\r\n"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.shown, WithFullStop(row.message));
    }
}

TEST(DialogTexts, StartupErrorNamesClassModuleAndAddress)
{
    // The address is padded to 16 upper-case hex digits, so 0x40A1B2 becomes 000000000040A1B2.
    // This message has no full stop and gains one.
    EXPECT_EQ(u"Exception EIBClientError in module Dornesta at 000000000040A1B2.\n"
              u"InterBase library gds32.dll not found in the path. Please install InterBase to use "
              u"this functionality.",
              StartupErrorText("EIBClientError", u"Dornesta", reinterpret_cast<const void*>(0x40A1B2),
                               "InterBase library gds32.dll not found in the path. Please install "
                               "InterBase to use this functionality"));
    // A null address is printed as zeros, and the module keeps its extension, unlike a title.
    EXPECT_EQ(u"Exception EInOutError in module Импорт.x at 0000000000000000.\nГрешка.",
              StartupErrorText("EInOutError", u"Импорт.x", nullptr, Utf8ToAnsi("Грешка")));
    // The highest address checks that all 64 bits are printed; the message already ends in a full
    // stop and gets no second one.
    EXPECT_EQ(u"Exception E in module m at FFFFFFFFFFFFFFFF.\nDone.",
              StartupErrorText("E", u"m", reinterpret_cast<const void*>(~std::uintptr_t{0}), "Done."));
}

// Holds copies, so a test can check the values after the box has closed.
struct TSeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QStringList buttons;
    bool modal = false;
};

// Shows one box through the real Qt dialogs, answers it with OK and returns what it showed.
std::vector<TSeenBox> ShowAndAnswer(const std::function<void()>& show)
{
    // Declared before the watcher, whose handler appends to it by reference.
    std::vector<TSeenBox> seen;
    TModalWatcher watcher([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            RejectUnexpected(w);
            return;
        }
        TSeenBox s{box->windowTitle(), box->text(), box->icon(), box->textFormat(), {}, box->isModal()};
        for (QAbstractButton* b : box->buttons())
            s.buttons << b->text();
        seen.push_back(s);
        // The click is queued, so the handler returns first; it then ends the box's event loop and
        // lets show() below return. The box must have an OK button, as the pointer is not checked.
        Answer(box, [box] { box->button(QMessageBox::Ok)->click(); });
    });
    show();
    return seen;
}

TEST(QtDialogs, ShowsEachBoxWithItsTitleIconAndText)
{
    // The mixed path separates two uses: titles show the shortened Импорт, while the start-up box
    // names the module by the whole file name.
    TQtDialogs dialogs("/opt/app/ИМПОРТ.Tool.x");
    // Written without a full stop; the expected text below adds it.
    const std::string startupMessage =
        "InterBase library gds32.dll not found in the path. Please install InterBase to use this functionality";
    struct Row {
        const char* name;
        std::function<void()> show;
        QString title;
        QMessageBox::Icon icon;
        QString text; // a regular expression for the start-up box
    } rows[] = {
        {"error", [&] { dialogs.ShowError(Utf8ToAnsi("Невалиднa база!")); }, "Error", QMessageBox::Critical,
         QStringLiteral("Невалиднa база!")},
        {"information", [&] { dialogs.ShowInformation(Utf8ToAnsi("Импортирани ПК: 3")); }, "Information",
         QMessageBox::Information, QStringLiteral("Импортирани ПК: 3")},
        {"plain message", [&] { dialogs.ShowMessage("Exception class name = EConvertError"); },
         QStringLiteral("Импорт"), QMessageBox::NoIcon, "Exception class name = EConvertError"},
        {"markup shown as it is", [&] { dialogs.ShowMessage("<b>x</b>"); }, QStringLiteral("Импорт"),
         QMessageBox::NoIcon, "<b>x</b>"},
        {"default error box", [&] { dialogs.ShowException(EInOutError(5, "Access denied")); },
         QStringLiteral("Импорт"), QMessageBox::Critical, "Access denied."},
        {"start-up error", [&] { dialogs.ShowStartupError(Exception("EIBClientError", startupMessage)); },
         "Application Error", QMessageBox::Critical,
         QStringLiteral("Exception EIBClientError in module ИМПОРТ\\.Tool\\.x at [0-9A-F]{16}\\.\n") +
             QRegularExpression::escape(QString::fromStdString(startupMessage + "."))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<TSeenBox> seen = ShowAndAnswer(row.show);
        // Stops the test when no box or more than one came up, which also guards the reads of
        // seen[0].
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(row.title, seen[0].title);
        EXPECT_EQ(row.icon, seen[0].icon);
        // The address in the start-up box is not known beforehand, so its text is matched as a
        // pattern, anchored at both ends. The message part is escaped because its dots would
        // otherwise match any character.
        if (row.title == "Application Error")
            EXPECT_TRUE(QRegularExpression("^" + row.text + "$").match(seen[0].text).hasMatch()) << seen[0].text.toStdString();
        else
            EXPECT_EQ(row.text, seen[0].text);
        // text() returns the string as it was set, so the markup row would pass even if the box
        // rendered bold; this format is what proves the tags are shown literally.
        EXPECT_EQ(Qt::PlainText, seen[0].format);
        EXPECT_EQ(QStringList{"OK"}, seen[0].buttons);
        EXPECT_TRUE(seen[0].modal);
    }
}

TEST(QtDialogs, TitleComesFromTheProgramFile)
{
    EXPECT_EQ(u"Ui_tests", TQtDialogs("/build/tests/ui/UI_TESTS").Title());
    // Without a path, the title must come from the running program's own file.
    EXPECT_EQ(ApplicationTitle(Utf8ToWide(ProgramFilePath())), TQtDialogs().Title());
}

class QtScreenCursor : public ::testing::Test {
protected:
    // An override left behind would reach the next test in this process. Each restore takes one
    // cursor off the stack, hence the loop.
    void TearDown() override
    {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
    static bool IsHourglass()
    {
        // overrideCursor() is null when nothing is overridden, so it is tested before the shape is
        // read.
        return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }
};

TEST_F(QtScreenCursor, HourglassIsOneSettingAndDefaultClearsEveryOverride)
{
    TQtScreenCursor cursor;
    cursor.SetHourglass();
    cursor.SetHourglass();
    EXPECT_TRUE(IsHourglass());
    // One restore must empty the stack after two SetHourglass calls; if they had stacked, a second
    // hourglass would remain.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor()) << "the second hourglass stacked on the first";

    // The restore above went behind the cursor object's back, and another shape is now on top. An
    // object that merely remembered its earlier call would leave the cross in place.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    cursor.SetHourglass();
    EXPECT_TRUE(IsHourglass());
    // The stack now also holds a cursor that the object did not set; SetDefault must remove that
    // one too.
    QGuiApplication::setOverrideCursor(Qt::IBeamCursor);
    cursor.SetDefault();
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
    // A second call, on an empty stack, must change nothing.
    cursor.SetDefault();
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
}

// Shows dlg through the real Qt file dialog; the operator types typed (when given) and
// confirms, or cancels.
std::vector<TSeenFileDialog> ExecuteAndAnswer(TQtOpenDialog& dlg, bool& confirmed, std::optional<QString> typed)
{
    // Must be alive before Execute, which blocks until the operator has answered.
    TFileDialogOperator op(typed);
    confirmed = dlg.Execute();
    return op.Seen;
}

TEST(QtOpenDialog, ShowsItsSettingsAndAcceptsAFileThatDoesNotExist)
{
    TTempDir dir;
    TQtOpenDialog dlg;
    // The first two descriptions already name their patterns and are shown unchanged. The third
    // does not, so its patterns are appended, with the semicolon turned into a space: Text (*.txt
    // *.log).
    dlg.Filter = {{u"XML Files (*.xml)", u"*.xml"}, {u"GDB Files (*.gdb)", u"*.gdb"}, {u"Text", u"*.txt;*.log"}};
    dlg.InitialDir = Utf8ToWide(dir.Path().string());
    dlg.Title = u"Отвори XML файл...";
    // Neither the file nor its folder is created, so confirming must work without any part below
    // the temporary folder existing.
    const QString missing = QString::fromStdString(dir.File("нова папка/карти 1.xml"));

    struct Row {
        const char* name;
        int filterIndex;
        QString selected;
    } rows[] = {
        {"first entry", 1, "XML Files (*.xml)"},
        {"second entry", 2, "GDB Files (*.gdb)"},
        {"patterns added to a plain description", 3, "Text (*.txt *.log)"},
        {"zero selects the first", 0, "XML Files (*.xml)"},
        {"past the end selects the first", 4, "XML Files (*.xml)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The index counts from 1: 2 selects the GDB entry, while 0 and 4 lie outside the three
        // entries and fall back to the first.
        dlg.FilterIndex = row.filterIndex;
        // The row before left its accepted path here, and a given name would fill the name box,
        // which is expected to be empty below.
        dlg.FileName.clear();
        bool confirmed = false;
        const auto seen = ExecuteAndAnswer(dlg, confirmed, missing);
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(QStringLiteral("Отвори XML файл..."), seen[0].title);
        EXPECT_EQ((QStringList{"XML Files (*.xml)", "GDB Files (*.gdb)", "Text (*.txt *.log)"}), seen[0].filters);
        EXPECT_EQ(row.selected, seen[0].selectedFilter);
        EXPECT_EQ(QString::fromStdString(dir.Path().string()), seen[0].directory);
        EXPECT_EQ(QString(), seen[0].nameBox);
        // The operator relies on this too, as it looks for the name box among Qt's own widgets.
        EXPECT_TRUE(seen[0].nonNative);
        EXPECT_TRUE(seen[0].anyFile);
        EXPECT_TRUE(seen[0].resizable);
        EXPECT_TRUE(seen[0].modal);
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(missing.toStdU16String(), dlg.FileName);
    }
}

TEST(QtOpenDialog, CancelKeepsTheFileNameAndAGivenNameFillsTheNameBox)
{
    TTempDir dir;
    TQtOpenDialog dlg;
    dlg.Filter = {{u"XML Files (*.xml)", u"*.xml"}};
    dlg.InitialDir = Utf8ToWide(dir.Path().string());
    dlg.FileName = u"карта.xml";
    // Starts as true, so the false expected below can only come from Execute.
    bool confirmed = true;
    const auto seen = ExecuteAndAnswer(dlg, confirmed, std::nullopt);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(QStringLiteral("карта.xml"), seen[0].nameBox);
    EXPECT_FALSE(confirmed);
    // The name box was filled from FileName, and cancelling must leave that value as it was.
    EXPECT_EQ(u"карта.xml", dlg.FileName);
}

} // namespace
