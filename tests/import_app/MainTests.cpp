#include "CodePage.h"
#include "FileUtils.h"
#include "FormatSettings.h"
#include "Logger.h"
#include "Main.h"
#include "Program.h"
#include "QtDialogs.h"
#include "QtTestSupport.h"
#include "RecordingDialogs.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The program's folder as the file choices give it: with its trailing "/".
std::u16string ProgramFolder() { return Utf8ToWide(ExtractFilePath(ProgramFilePath())); }

// The order matters: FilterIndex counts from 1, so 1 selects the XML entry and 2 the GDB entry.
const std::vector<TFileFilterEntry> kFilter = {{u"XML Files (*.xml)", u"*.xml"}, {u"GDB Files (*.gdb)", u"*.gdb"}};

class MainWindow : public ::testing::Test {
protected:
    // Tests that look at keyboard focus need this first, since QApplication::focusWidget() is null
    // while no window of the program is active.
    void ShowAndActivate()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    TRecordingDialogs dialogs;
    TRecordingCursor cursor;
    TScriptedOpenDialog dlgOpen;
    // Declared last, so the three objects it is given are built before it and destroyed after it.
    TfrmMain window{dialogs, cursor, dlgOpen};
};

TEST_F(MainWindow, MatchesItsDesign)
{
    ShowAndActivate();
    EXPECT_EQ(QStringLiteral("Импорт на карти за профилактика"), window.windowTitle());
    EXPECT_EQ(QPoint(665, 312), window.frameGeometry().topLeft());
    EXPECT_EQ(QSize(589, 346), window.size());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Window));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint) && flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_NE(window.minimumSize(), window.maximumSize()) << "the frame must be resizable";

    const QFontInfo font(window.font());
    EXPECT_EQ(QStringLiteral("DejaVu Sans Condensed"), font.family());
    EXPECT_EQ(11, font.pixelSize());

    // Labels size themselves to their text: their place is fixed, their size is the font's.
    struct Row {
        const char* name;
        const char* kind;
        QString text;
        QRect geometry; // labels: only the top-left and, for lbl3, the width are fixed
        bool bold;
    } rows[] = {
        {"lbl1", "QLabel", QStringLiteral("Белимор АД НЕ НОСИ ОТГОВОРНОСТ ЗА ТОВА КАКВИ ДАННИ ЩЕ ИМПОРТИРАТЕ"), {24, 16, 0, 13}, true},
        {"Label1", "QLabel", QStringLiteral("База на Зеналит, в която да се импортират данните:"), {160, 200, 0, 13}, false},
        {"lbl2", "QLabel", QStringLiteral("XML файл, от който да се импортират данни:"), {160, 120, 0, 13}, false},
        {"lbl3", "QLabel",
         QStringLiteral("Внимание: Преди да извършите импортирането, добре е да спрете всички пуснати програми "
                        "Зеналит, за да не използва никой базата, в която ще се импортират данните."),
         {150, 38, 381, 39}, true},
        {"btn1", "QPushButton", QStringLiteral("Импорт"), {157, 272, 177, 25}, false},
        {"edtXMLfile", "QLineEdit", QString(), {160, 144, 172, 21}, false},
        {"btnSelectDirUNC", "QPushButton", QStringLiteral("Избери"), {349, 144, 49, 21}, false},
        {"edtGDBfile", "QLineEdit", QString(), {160, 224, 178, 21}, false},
        {"Button1", "QPushButton", QStringLiteral("Избери"), {349, 224, 49, 21}, false},
        {"dlgOpen", "QObject", QString(), {}, false},
        {"XMLDocument1", "QObject", QString(), {}, false},
    };

    // children() lists direct children only, in the order they were added, so a reordered, extra
    // or lost child shows up here.
    const QObjectList children = window.children();
    // A fatal check, because the loop below indexes children by row number.
    ASSERT_EQ(std::size(rows), static_cast<std::size_t>(children.size()));
    std::vector<QWidget*> widgets;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        QObject* child = children[static_cast<qsizetype>(i)];
        EXPECT_EQ(QString::fromLatin1(row.name), child->objectName());
        EXPECT_STREQ(row.kind, child->metaObject()->className());
        auto* w = qobject_cast<QWidget*>(child);
        // dlgOpen and XMLDocument1 are plain QObjects; only their name and class are compared.
        if (!w)
            continue;
        widgets.push_back(w);
        EXPECT_TRUE(w->isVisible());
        // Labels, buttons and line edits all have a "text" property, so one call reads any of
        // them. An empty field equals the null QString of its row.
        EXPECT_EQ(row.text, w->property("text").toString());
        EXPECT_EQ(row.bold, w->font().bold());
        EXPECT_EQ(11, QFontInfo(w->font()).pixelSize());
        // Width 0 marks a label whose width depends on the font: lbl1 with {24, 16, 0, 13} is
        // checked for position (24, 16) and height 13 only. lbl3 has width 381 and is compared
        // whole, height included.
        if (row.geometry.width() == 0) {
            EXPECT_EQ(row.geometry.topLeft(), w->pos());
            EXPECT_EQ(row.geometry.height(), w->height());
        } else {
            EXPECT_EQ(row.geometry, w->geometry());
        }
        EXPECT_TRUE(window.rect().contains(w->geometry())) << "outside the window";
    }
    // Starting at i + 1 takes each pair once and never a widget with itself. For example,
    // edtGDBfile covers x 160 to 337 and Button1 starts at 349, so they pass.
    for (std::size_t i = 0; i < widgets.size(); ++i)
        for (std::size_t j = i + 1; j < widgets.size(); ++j)
            EXPECT_FALSE(widgets[i]->geometry().intersects(widgets[j]->geometry()))
                << widgets[i]->objectName().toStdString() << " overlaps " << widgets[j]->objectName().toStdString();

    EXPECT_TRUE(window.lbl3->wordWrap());
    EXPECT_EQ(QColor(Qt::black), window.lbl3->palette().color(QPalette::WindowText));
    EXPECT_FALSE(window.lbl3->autoFillBackground());
    EXPECT_EQ(u"", window.XMLFileText());
    EXPECT_EQ(u"", window.GDBFileText());
    EXPECT_EQ(kFilter, dlgOpen.Filter);
}

TEST_F(MainWindow, FocusStartsOnImportAndTabWalksTheControlsInOrder)
{
    ShowAndActivate();
    EXPECT_EQ(window.btn1, QApplication::focusWidget());
    // Five Tabs make a full round, so the last stop is the import button where the focus began.
    const QWidget* expected[] = {window.edtXMLfile, window.btnSelectDirUNC, window.edtGDBfile, window.Button1, window.btn1};
    for (const QWidget* next : expected) {
        // The key goes to whichever widget has the focus now, so each step continues from where
        // the last one really ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(next, QApplication::focusWidget()) << next->objectName().toStdString();
    }
}

TEST_F(MainWindow, FieldsGiveTheirTexts)
{
    window.edtXMLfile->setText(QStringLiteral("/tmp/карти 1.xml"));
    window.edtGDBfile->setText(QStringLiteral("localhost:/db/база.gdb"));
    EXPECT_EQ(u"/tmp/карти 1.xml", window.XMLFileText());
    EXPECT_EQ(u"localhost:/db/база.gdb", window.GDBFileText());
}

// Describes one of the two file buttons. The members are pointers to members of TfrmMain, so the
// table can exist before any window does and be applied to the window of each test. filterIndex is
// the 1-based entry of kFilter that the button must select.
struct TChoice {
    const char* name;
    QPushButton* TfrmMain::*button;
    QLineEdit* TfrmMain::*field;
    QLineEdit* TfrmMain::*otherField;
    int filterIndex;
    std::u16string title;
};

const TChoice kChoices[] = {
    {"card file", &TfrmMain::btnSelectDirUNC, &TfrmMain::edtXMLfile, &TfrmMain::edtGDBfile, 1, u"Отвори XML файл..."},
    {"database file", &TfrmMain::Button1, &TfrmMain::edtGDBfile, &TfrmMain::edtXMLfile, 2, u"Отвори GDB файл..."},
};

TEST_F(MainWindow, FileChoicesOpenTheDialogAfreshAndFillTheirField)
{
    for (const TChoice& c : kChoices) {
        SCOPED_TRACE(c.name);
        // c.field binds first, so this reads the member of window that the table entry points to.
        QLineEdit* field = window.*c.field;
        QLineEdit* other = window.*c.otherField;
        field->setText(QStringLiteral("old"));
        other->setText(QStringLiteral("other"));
        // Whatever the last showing left behind must not carry over.
        dlgOpen.FileName = u"/left/over.xml";
        dlgOpen.FilterIndex = 7;
        dlgOpen.Title = u"stale";
        dlgOpen.InitialDir = u"/stale/";
        // Forgets the showing of the previous choice, so that the count of 1 below belongs to this
        // click alone.
        dlgOpen.Showings.clear();
        // Nothing checks the extension, and the file need not exist.
        const std::u16string chosen = c.filterIndex == 1 ? u"/нов/папка/база.gdb" : u"/нов/карти.xml";
        dlgOpen.Answers = {chosen};

        // The window is not shown in this test; QTest hands the click to the button itself. The
        // scripted dialog does not wait, so the handler has finished when this returns.
        QTest::mouseClick(window.*c.button, Qt::LeftButton);

        // Must be fatal, since the next line takes the first element.
        ASSERT_EQ(1u, dlgOpen.Showings.size());
        const TOpenDialogSettings& shown = dlgOpen.Showings[0];
        EXPECT_EQ(kFilter, shown.Filter);
        EXPECT_EQ(c.filterIndex, shown.FilterIndex);
        EXPECT_EQ(ProgramFolder(), shown.InitialDir);
        EXPECT_EQ(u'/', shown.InitialDir.back());
        EXPECT_EQ(c.title, shown.Title);
        EXPECT_EQ(u"", shown.FileName);
        EXPECT_EQ(QString::fromStdU16String(chosen), field->text());
        // The two buttons share one dialog, so this catches a path written to the wrong field.
        EXPECT_EQ(QStringLiteral("other"), other->text());
        EXPECT_TRUE(dialogs.Shown.empty());
    }
}

TEST_F(MainWindow, CancelledFileChoiceChangesNothing)
{
    for (const TChoice& c : kChoices) {
        SCOPED_TRACE(c.name);
        (window.*c.field)->setText(QStringLiteral("/tmp/как си.xml"));
        dlgOpen.Showings.clear();
        // An empty answer stands for the operator cancelling the dialog.
        dlgOpen.Answers = {std::nullopt};
        QTest::mouseClick(window.*c.button, Qt::LeftButton);
        EXPECT_EQ(1u, dlgOpen.Showings.size());
        EXPECT_EQ(QStringLiteral("/tmp/как си.xml"), (window.*c.field)->text());
    }
}

TEST_F(MainWindow, EnterAndSpaceClickAFocusedButton)
{
    ShowAndActivate();
    // Key_Return is the main key and Key_Enter the one on the number pad; Qt reports them
    // separately.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        dlgOpen.Showings.clear();
        // The dialog may have moved the focus, so it is set again for each key.
        window.Button1->setFocus();
        QTest::keyClick(window.Button1, key);
        EXPECT_EQ(1u, dlgOpen.Showings.size());
    }
}

// An open-file dialog that fails as it is shown.
template <class E>
class TFailingOpenDialog : public TOpenDialog {
public:
    explicit TFailingOpenDialog(E e) : m_e(std::move(e)) {}
    // Throws a copy of type E itself; holding the exception through a base class would lose its
    // real type, which the error box reports.
    bool Execute() override { throw m_e; }

private:
    E m_e;
};

TEST(MainWindowFailure, ExceptionLeavingAHandlerGoesToTheDefaultErrorBox)
{
    TRecordingDialogs dialogs;
    TRecordingCursor cursor;
    TFailingOpenDialog<EInOutError> failing(EInOutError(5, "Access denied"));
    TfrmMain window(dialogs, cursor, failing);
    window.edtXMLfile->setText(QStringLiteral("kept"));
    // The exception must not come out of this call: the window catches it and hands it to dialogs,
    // where the next check finds it.
    QTest::mouseClick(window.btnSelectDirUNC, Qt::LeftButton);
    EXPECT_EQ((std::vector<TRecordingDialogs::TShown>{{TRecordingDialogs::TKind::Exception, "Access denied", "EInOutError"}}),
              dialogs.Shown);
    EXPECT_EQ(u"kept", window.XMLFileText());

    // A new recorder keeps the first failure out of this list. A standard exception has no class
    // name of the program's own and is shown as "Exception".
    TRecordingDialogs dialogs2;
    TFailingOpenDialog<std::runtime_error> failingStd(std::runtime_error("bad"));
    TfrmMain window2(dialogs2, cursor, failingStd);
    QTest::mouseClick(window2.Button1, Qt::LeftButton);
    EXPECT_EQ((std::vector<TRecordingDialogs::TShown>{{TRecordingDialogs::TKind::Exception, "bad", "Exception"}}),
              dialogs2.Shown);
}

// Counts the mouse presses that reach a widget and swallows them, so the widget never acts.
class TPressCounter : public QObject {
public:
    explicit TPressCounter(QWidget* w) : m_w(w) { w->installEventFilter(this); }
    ~TPressCounter() override { m_w->removeEventFilter(this); }
    // Releases are swallowed as well as presses, so the button sees no part of a click; other
    // events pass on. Only presses are counted, which makes one click count as 1.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease)
            return false;
        count += e->type() == QEvent::MouseButtonPress;
        return true;
    }
    int count = 0;

private:
    QWidget* m_w;
};

// Clicks button of a window over the real Qt file dialog. The operator types typed and
// confirms, or cancels; meanwhile a click on blocked must not reach the window.
std::vector<TSeenFileDialog> ChooseThroughQt(TfrmMain& window, QPushButton* button, QPushButton* blocked,
                                             std::optional<QString> typed)
{
    // The operator has to be in place before the click below, because that click does not return
    // while the dialog is open.
    TFileDialogOperator op(typed, [&] {
        TPressCounter presses(blocked);
        // The click goes to the native window rather than to the widget, so it takes the path on
        // which Qt holds back input for a window blocked by a modal dialog. Sent straight to the
        // button, it would get past that block. The button is a direct child, so its geometry is
        // already in window coordinates.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, blocked->geometry().center());
        EXPECT_EQ(0, presses.count) << "the window took a click while the dialog was up";
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // The dialog has closed by now, so the list of what was seen is complete.
    return op.Seen;
}

TEST(MainWindowWithQt, FileChoicesThroughTheRealFileDialog)
{
    TTempDir dir;
    TRecordingDialogs dialogs;
    TRecordingCursor cursor;
    TQtOpenDialog dlgOpen;
    TfrmMain window(dialogs, cursor, dlgOpen);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    {
        // The control for the zero counts later on: without proof that such a click normally
        // arrives, a click that missed the button would look like a blocked one. The scope then
        // removes the filter, which would otherwise swallow the later click on Button1.
        TPressCounter presses(window.Button1);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, window.Button1->geometry().center());
        ASSERT_EQ(1, presses.count) << "a click on the window must reach the button when nothing blocks it";
    }
    QString programFolder = QString::fromStdU16String(ProgramFolder());
    // The dialog reports its directory without the trailing "/", so "/opt/app/" has to be compared
    // as "/opt/app".
    programFolder.chop(1);

    const QString missing = QString::fromStdString(dir.File("нова папка/карти 1.xml"));
    auto seen = ChooseThroughQt(window, window.btnSelectDirUNC, window.Button1, missing);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(QStringLiteral("Отвори XML файл..."), seen[0].title);
    EXPECT_EQ(QStringLiteral("XML Files (*.xml)"), seen[0].selectedFilter);
    EXPECT_EQ(programFolder, seen[0].directory);
    EXPECT_EQ(QString(), seen[0].nameBox);
    EXPECT_EQ(missing, window.edtXMLfile->text());

    window.edtGDBfile->setText(QStringLiteral("localhost:/db/база.gdb"));
    // The buttons swap roles: this one opens the dialog, which is cancelled, and the other must
    // stay blocked.
    seen = ChooseThroughQt(window, window.Button1, window.btnSelectDirUNC, std::nullopt);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(QStringLiteral("Отвори GDB файл..."), seen[0].title);
    EXPECT_EQ(QStringLiteral("GDB Files (*.gdb)"), seen[0].selectedFilter);
    EXPECT_EQ(programFolder, seen[0].directory);
    EXPECT_EQ(QString(), seen[0].nameBox) << "the last choice must not fill the name box";
    EXPECT_EQ(QStringLiteral("localhost:/db/база.gdb"), window.edtGDBfile->text());
    EXPECT_EQ(missing, window.edtXMLfile->text());
}

// Finds the window that RunProgram creates, which the tests cannot reach otherwise. Gives null
// before it is shown and after it has closed, so pollers must check the result.
TfrmMain* ShownMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frm = qobject_cast<TfrmMain*>(w); frm && frm->isVisible())
            return frm;
    return nullptr;
}

TEST(Program, ShowsTheWindowAndEndsWithZeroWhenItCloses)
{
    TFormatSettingsGuard guard;
    // Values that no locale check below would accept, so the comparisons at the end pass only if
    // RunProgram loads the settings itself.
    FormatSettings().DecimalSeparator = 'X';
    FormatSettings().ShortDateFormat = "stale";

    bool sawWindow = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TfrmMain* frm = ShownMainWindow();
        // Being visible is not enough: the focus check below needs the window to be active, so the
        // timer simply tries again 10 ms later.
        if (!frm || !frm->isActiveWindow())
            return;
        // Stopped first, so that a later tick cannot act on a window that is already closing.
        poll.stop();
        sawWindow = true;
        EXPECT_EQ(frm->btn1, QApplication::focusWidget());
        EXPECT_EQ(u"", frm->XMLFileText());
        frm->close();
    });
    poll.start(10);
    // Exit code 99 differs from the expected result, so a run ended this way fails the check
    // instead of hanging.
    QTimer::singleShot(20000, [] { QApplication::exit(99); }); // a backstop, should the window never show

    // A process can have only one QApplication, so the program runs on the one the tests already
    // use.
    QApplication& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
    TTempDir dir;
    const std::string log = dir.File("Dornesta.log");
    EXPECT_EQ(0, RunProgram(app, log));
    const std::string lines = ReadFileBytes(log);
    // Two line ends mean the start line and the end line with nothing between them.
    EXPECT_EQ(2, std::count(lines.begin(), lines.end(), '\n'));
    EXPECT_NE(std::string::npos, lines.find(LogStartLineText() + "\r\n"));
    EXPECT_TRUE(lines.ends_with(LogEndLineText() + "\r\n"));
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(nullptr, ShownMainWindow());
    // The check above sees visible windows only; this one also finds a window that was hidden but
    // not deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(nullptr, qobject_cast<TfrmMain*>(w)) << "the window outlived the program";

    const TFormatSettings fromLocale = FormatSettingsOfLocale("");
    EXPECT_EQ(fromLocale.DecimalSeparator, FormatSettings().DecimalSeparator);
    EXPECT_EQ(fromLocale.ShortDateFormat, FormatSettings().ShortDateFormat);
    EXPECT_EQ(fromLocale.LongDateFormat, FormatSettings().LongDateFormat);
    EXPECT_EQ(fromLocale.TimeSeparator, FormatSettings().TimeSeparator);
}

TEST(Program, EndsWithOneWhenItsEndReportsAFailure)
{
    TFormatSettingsGuard guard;
    TTempDir dir;
    const std::string log = dir.File("Dornesta.log");
    QStringList boxes;
    TModalWatcher watcher([&](QWidget* box) {
        // The text is read before the box is answered, as accepting it closes it.
        boxes << box->property("text").toString();
        Answer(box, [box] { static_cast<QDialog*>(box)->accept(); });
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (TfrmMain* frm = ShownMainWindow(); frm && frm->isActiveWindow()) {
            poll.stop();
            // A folder where the log was: the end line cannot be written.
            std::filesystem::remove(log);
            // The file had to go first, since a directory cannot be created over it. The log's
            // start line was already written, so only the end of the program fails.
            std::filesystem::create_directory(log);
            frm->close();
        }
    });
    poll.start(10);
    QTimer::singleShot(20000, [] { QApplication::exit(99); }); // a backstop

    QApplication& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
    EXPECT_EQ(1, RunProgram(app, log));
    // 21 is EISDIR on Linux. Comparing the whole list also requires that exactly one box appeared,
    // and the box adds the full stop to the logger's message.
    EXPECT_EQ(QStringList{QStringLiteral("I/O error 21.")}, boxes) << "the failure is shown before the end";
}

} // namespace

TEST(Program, TerminateSignalClosesLikeTheWindowDoes)
{
    TFormatSettingsGuard guard;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (TfrmMain* frm = ShownMainWindow(); frm && frm->isActiveWindow()) {
            poll.stop();
            // Raised only once the window is up and active, when RunProgram must have its own
            // handling in place; the default action of SIGTERM would end the whole test process.
            std::raise(SIGTERM);
        }
    });
    poll.start(10);
    QTimer::singleShot(20000, [] { QApplication::exit(99); }); // a backstop

    TTempDir dir;
    const std::string log = dir.File("Dornesta.log");
    QApplication& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
    EXPECT_EQ(0, RunProgram(app, log));
    // The end line shows that the signal led through the normal shutdown and did not just stop the
    // event loop.
    EXPECT_TRUE(ReadFileBytes(log).ends_with(LogEndLineText() + "\r\n"));
    EXPECT_EQ(nullptr, ShownMainWindow());
}
