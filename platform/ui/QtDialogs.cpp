/*
 * Puts the program's messages, cursor and file dialog on screen through Qt Widgets, which needs a
 * QApplication to exist first. ShowError, ShowInformation, ShowMessage and ShowException choose an
 * icon and a title, widen the 8-bit text and pass it to Show, which opens a modal box or writes a
 * line to standard error, depending on m_boxesStopped. The file dialog is built anew from the
 * settings fields in each Execute, which writes back only the chosen name.
 */
#include "QtDialogs.h"

#include "CodePage.h"
#include "DialogTexts.h"
#include "Exception.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <cstdio>

namespace {

const char16_t kErrorTitle[] = u"Error";
const char16_t kInformationTitle[] = u"Information";
const char16_t kStartupErrorTitle[] = u"Application Error";

QString FromAnsi(const std::string& ansi) { return QString::fromStdU16String(AnsiToWide(ansi)); }

void ShowBox(QMessageBox::Icon icon, const std::u16string& title, const QString& text)
{
    QMessageBox box(icon, QString::fromStdU16String(title), text, QMessageBox::Ok, QApplication::activeWindow());
    // By default Qt guesses the format from the text, and a message holding tags could be laid out
    // as rich text.
    box.setTextFormat(Qt::PlainText);
    // The button reads "OK" whatever translation Qt may have loaded.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

// A filter entry as Qt reads it: the description, then the patterns in parentheses, separated
// by spaces. A description that already ends with its patterns is kept as it is.
QString QtNameFilter(const TFileFilterEntry& entry)
{
    // Qt takes the patterns from the parentheses, separated by blanks: "Tables" with
    // "*.xls;*.xlsx" becomes "Tables (*.xls *.xlsx)".
    QString patterns = QString::fromStdU16String(entry.Pattern);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString description = QString::fromStdU16String(entry.Description);
    const QString suffix = QStringLiteral("(") + patterns + QStringLiteral(")");
    if (description.endsWith(suffix))
        return description;
    return description + QLatin1Char(' ') + suffix;
}

} // namespace

TQtDialogs::TQtDialogs(const std::string& programFilePath)
    : m_title(ApplicationTitle(Utf8ToWide(programFilePath))),
      m_moduleName(Utf8ToWide(ExtractFileName(programFilePath)))
{
}

// The icon arrives as an int and is cast back, so callers must pass a QMessageBox::Icon value.
void TQtDialogs::Show(int icon, const std::u16string& title, const QString& text) const
{
    if (!m_boxesStopped) {
        ShowBox(static_cast<QMessageBox::Icon>(icon), title, text);
        return;
    }
    const QString line = QString::fromStdU16String(title) + QStringLiteral(": ") + text + QLatin1Char('\n');
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

void TQtDialogs::ShowError(const std::string& message) { Show(QMessageBox::Critical, kErrorTitle, FromAnsi(message)); }

void TQtDialogs::ShowInformation(const std::string& message)
{
    Show(QMessageBox::Information, kInformationTitle, FromAnsi(message));
}

void TQtDialogs::ShowMessage(const std::string& message) { Show(QMessageBox::NoIcon, m_title, FromAnsi(message)); }

void TQtDialogs::ShowException(const Exception& e)
{
    Show(QMessageBox::Critical, m_title, FromAnsi(WithFullStop(e.Message())));
}

void TQtDialogs::ShowStartupError(const Exception& e)
{
    // The return address is that of this method's caller, so it has to be taken here; in a helper
    // it would point back into this method.
    const void* address = __builtin_extract_return_addr(__builtin_return_address(0));
    const std::u16string text = StartupErrorText(e.ClassName(), m_moduleName, address, e.Message());
    ShowBox(QMessageBox::Critical, kStartupErrorTitle, QString::fromStdU16String(text));
}

void TQtScreenCursor::SetHourglass()
{
    // Qt stacks override cursors. Changing the top one instead of pushing another keeps repeated
    // calls from piling up.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TQtScreenCursor::SetDefault()
{
    // Each restore removes one level, so the loop runs until the stack is empty; with nothing set
    // it does nothing.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

bool TQtOpenDialog::Execute()
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdU16String(Title),
                       QString::fromStdU16String(InitialDir));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setSizeGripEnabled(true);

    QStringList filters;
    for (const TFileFilterEntry& entry : Filter)
        filters << QtNameFilter(entry);
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1 and the list from 0. An index of 0, or one past the end, falls
    // back to the first entry, which is why an empty list must be kept out.
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.value(FilterIndex - 1, filters.first()));
    if (!FileName.empty())
        dialog.selectFile(QString::fromStdU16String(FileName));

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    // Written only after a confirmed choice, so both early returns leave the caller's FileName as
    // it was.
    FileName = chosen.first().toStdU16String();
    return true;
}
