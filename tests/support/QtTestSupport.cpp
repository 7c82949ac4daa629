/*
 * Answers modal dialogs from within their own event loops, so a test can block in a dialog and
 * still finish. A timer polls for the modal widget on top and passes a new one to the handler; the
 * file dialog operator's handler records what it sees, then queues an accept or reject through
 * Answer. The watcher must therefore exist before the blocking call.
 */
#include "QtTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

TModalWatcher::TModalWatcher(std::function<void(QWidget*)> handler) : m_handler(std::move(handler))
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        // A new box often takes the address of the one before, so the mark tells them apart;
        // a dialog on top again after a nested one is handled again.
        if (w == m_last && w->property("seenByWatcher").toBool())
            return;
        // Marked before the handler runs, so a tick that fires while the handler spins the event
        // loop does not handle the same dialog twice.
        w->setProperty("seenByWatcher", true);
        m_last = w;
        ++m_count;
        m_handler(w);
    });
    m_timer.start(10);
}

void RejectUnexpected(QWidget* dialog)
{
    ADD_FAILURE() << "unexpected " << dialog->metaObject()->className() << " \"" << dialog->windowTitle().toStdString() << '"';
    // ADD_FAILURE does not leave the function, so the reject is still queued. The cast is
    // unchecked: dialog must be a QDialog.
    Answer(dialog, [dialog] { static_cast<QDialog*>(dialog)->reject(); });
}

TFileDialogOperator::TFileDialogOperator(std::optional<QString> typed, std::function<void()> whileShown)
    : m_watcher([this, typed, whileShown](QWidget* w) {
          auto* fd = qobject_cast<QFileDialog*>(w);
          // The name box is found by its object name inside Qt's own widget dialog; a dialog
          // without it counts as unexpected.
          auto* nameBox = fd ? fd->findChild<QLineEdit*>("fileNameEdit") : nullptr;
          if (!nameBox) {
              RejectUnexpected(w);
              return;
          }
          // Recorded before whileShown and setText, so the name box is seen as the dialog came up.
          Seen.push_back({fd->windowTitle(), fd->nameFilters(), fd->selectedNameFilter(),
                          fd->directory().absolutePath(), nameBox->text(),
                          fd->testOption(QFileDialog::DontUseNativeDialog), fd->fileMode() == QFileDialog::AnyFile,
                          fd->isSizeGripEnabled() && fd->minimumSize() != fd->maximumSize(), fd->isModal()});
          if (whileShown)
              whileShown();
          if (typed) {
              nameBox->setText(*typed);
              // QFileDialog makes accept() protected, so the call goes through QDialog, where it
              // is public; being virtual, it still runs the file dialog's version.
              Answer(fd, [fd] { static_cast<QDialog*>(fd)->accept(); });
          } else {
              Answer(fd, [fd] { static_cast<QDialog*>(fd)->reject(); });
          }
      })
{
}

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
