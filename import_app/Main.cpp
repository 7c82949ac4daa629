#include "Main.h"

#include "CodePage.h"
#include "Dialogs.h"
#include "Exception.h"
#include "FileUtils.h"
#include "ImportRun.h"
#include "OpenDialog.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QWindow>

#include <exception>

namespace {

const char16_t kCaption[] = u"Импорт на карти за профилактика";
const char16_t kDisclaimer[] = u"Белимор АД НЕ НОСИ ОТГОВОРНОСТ ЗА ТОВА КАКВИ ДАННИ ЩЕ ИМПОРТИРАТЕ";
const char16_t kDatabaseHeading[] = u"База на Зеналит, в която да се импортират данните:";
const char16_t kCardFileHeading[] = u"XML файл, от който да се импортират данни:";
const char16_t kWarning[] = u"Внимание: Преди да извършите импортирането, добре е да спрете всички пуснати "
                            u"програми Зеналит, за да не използва никой базата, в която ще се импортират данните.";
const char16_t kImport[] = u"Импорт";
const char16_t kChoose[] = u"Избери";
const char16_t kCardFileTitle[] = u"Отвори XML файл...";
const char16_t kDatabaseTitle[] = u"Отвори GDB файл...";

// The window's outer size, frame included.
const int kOuterWidth = 589;
const int kOuterHeight = 346;

const int kCardFileFilter = 1;
const int kDatabaseFilter = 2;

QString Q(const char16_t* text) { return QString::fromUtf16(text); }

// The design font is a Windows face. DejaVu Sans Condensed has nearly its metrics and covers
// Cyrillic, so the labels keep their designed sizes; plain DejaVu Sans, always there with
// fontconfig, is wider but still fits.
QFont WindowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(8);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char16_t* text, int left, int top, bool bold)
{
    auto* label = new QLabel(Q(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    label->move(left, top);
    label->adjustSize();
    return label;
}

template <class W>
W* MakeControl(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* control = new W(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char16_t* text, const QRect& geometry)
{
    auto* button = MakeControl<QPushButton>(parent, name, geometry);
    button->setText(Q(text));
    // Enter clicks a focused button, as Space does; Qt gives buttons that only inside dialogs.
    button->setAutoDefault(true);
    return button;
}

// A non-visual component: only its name, so the window's children list every component.
void MakeComponent(QWidget* parent, const char* name)
{
    auto* component = new QObject(parent);
    component->setObjectName(QString::fromLatin1(name));
}

} // namespace

TfrmMain::TfrmMain(IDialogs& dialogs, IScreenCursor& cursor, TOpenDialog& openDialog)
    : dlgOpen(openDialog), m_dialogs(dialogs), m_cursor(cursor)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(Q(kCaption));
    setFont(WindowFont());
    // The frame's top-left corner. Until a window manager tells its frame (and where there is
    // none) the client area takes the whole outer size; FitFrame shrinks it once it is known.
    move(665, 312);
    resize(kOuterWidth, kOuterHeight);

    // Created in the designed order, which is also the order they are painted in.
    lbl1 = MakeLabel(this, "lbl1", kDisclaimer, 24, 16, true);
    Label1 = MakeLabel(this, "Label1", kDatabaseHeading, 160, 200, false);
    lbl2 = MakeLabel(this, "lbl2", kCardFileHeading, 160, 120, false);
    lbl3 = MakeLabel(this, "lbl3", kWarning, 150, 38, true);
    lbl3->setWordWrap(true);
    lbl3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl3->setGeometry(150, 38, 381, lbl3->heightForWidth(381));
    QPalette black = lbl3->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lbl3->setPalette(black);
    btn1 = MakeButton(this, "btn1", kImport, {157, 272, 177, 25});
    edtXMLfile = MakeControl<QLineEdit>(this, "edtXMLfile", {160, 144, 172, 21});
    btnSelectDirUNC = MakeButton(this, "btnSelectDirUNC", kChoose, {349, 144, 49, 21});
    edtGDBfile = MakeControl<QLineEdit>(this, "edtGDBfile", {160, 224, 178, 21});
    Button1 = MakeButton(this, "Button1", kChoose, {349, 224, 49, 21});
    MakeComponent(this, "dlgOpen");
    MakeComponent(this, "XMLDocument1");

    setTabOrder(btn1, edtXMLfile);
    setTabOrder(edtXMLfile, btnSelectDirUNC);
    setTabOrder(btnSelectDirUNC, edtGDBfile);
    setTabOrder(edtGDBfile, Button1);
    btn1->setFocus();

    dlgOpen.Filter = {{u"XML Files (*.xml)", u"*.xml"}, {u"GDB Files (*.gdb)", u"*.gdb"}};

    connect(btn1, &QPushButton::clicked, this, [this] { HandleClick(&TfrmMain::btn1Click); });
    connect(btnSelectDirUNC, &QPushButton::clicked, this, [this] { HandleClick(&TfrmMain::btnSelectDirUNCClick); });
    connect(Button1, &QPushButton::clicked, this, [this] { HandleClick(&TfrmMain::Button1Click); });
}

std::u16string TfrmMain::XMLFileText() const { return edtXMLfile->text().toStdU16String(); }

std::u16string TfrmMain::GDBFileText() const { return edtGDBfile->text().toStdU16String(); }

void TfrmMain::btn1Click()
{
    if (m_dm)
        ImportRun(*m_dm, m_dialogs, m_cursor, XMLDocument1, XMLFileText(), GDBFileText());
}

void TfrmMain::btnSelectDirUNCClick() { ChooseFile(kCardFileFilter, kCardFileTitle, edtXMLfile); }

void TfrmMain::Button1Click() { ChooseFile(kDatabaseFilter, kDatabaseTitle, edtGDBfile); }

void TfrmMain::ChooseFile(int filterIndex, const char16_t* title, QLineEdit* field)
{
    // Every showing starts afresh: an empty name box in the program's folder, whatever the
    // field holds or the previous showing chose.
    dlgOpen.FileName.clear();
    dlgOpen.FilterIndex = filterIndex;
    dlgOpen.InitialDir = Utf8ToWide(ExtractFilePath(ProgramFilePath()));
    dlgOpen.Title = title;
    if (dlgOpen.Execute())
        field->setText(QString::fromStdU16String(dlgOpen.FileName));
}

bool TfrmMain::event(QEvent* e)
{
    const bool handled = QWidget::event(e);
    // A window manager's frame is known only once it has taken the window in, which shows
    // as a move or resize of the client area.
    if (!m_frameFitted && (e->type() == QEvent::Show || e->type() == QEvent::Move || e->type() == QEvent::Resize))
        FitFrame();
    return handled;
}

void TfrmMain::FitFrame()
{
    // The offscreen platform reports a made-up frame of its own that nobody draws.
    const QString platform = QGuiApplication::platformName();
    if (!windowHandle() || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    m_frameFitted = true;
    resize(kOuterWidth - frame.left() - frame.right(), kOuterHeight - frame.top() - frame.bottom());
}

void TfrmMain::HandleClick(void (TfrmMain::*handler)())
{
    try {
        (this->*handler)();
    } catch (const Exception& e) {
        m_dialogs.ShowException(e);
    } catch (const std::exception& e) {
        m_dialogs.ShowException(Exception("Exception", Utf8ToAnsi(e.what())));
    }
}
