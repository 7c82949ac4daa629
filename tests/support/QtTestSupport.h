#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

// Calls the handler once for each modal dialog that comes on top, while it lives. The handler
// must answer through Answer, never synchronously: an answer that opens the next dialog inside
// the handler would hide that dialog from the watcher.
class TModalWatcher {
public:
    explicit TModalWatcher(std::function<void(QWidget*)> handler);
    int Count() const noexcept { return m_count; }

private:
    QTimer m_timer;
    QPointer<QWidget> m_last;
    std::function<void(QWidget*)> m_handler;
    int m_count = 0;
};

// Runs f on the event loop once the current handler has returned.
template <class F>
void Answer(QWidget* dialog, F f)
{
    QTimer::singleShot(0, dialog, f);
}

// A dialog no test expected: fails the test and rejects the dialog, so nothing hangs.
void RejectUnexpected(QWidget* dialog);

// What a Qt file dialog showed when it came up.
struct TSeenFileDialog {
    QString title;
    QStringList filters;
    QString selectedFilter;
    QString directory;
    QString nameBox;
    bool nonNative = false;
    bool anyFile = false;
    bool resizable = false;
    bool modal = false;
};

// Plays the operator of every Qt file dialog that comes up while it lives: records what the
// dialog shows, calls whileShown, then types typed into the name box and confirms, or cancels
// when typed is empty. Any other dialog is unexpected.
class TFileDialogOperator {
public:
    explicit TFileDialogOperator(std::optional<QString> typed, std::function<void()> whileShown = {});
    std::vector<TSeenFileDialog> Seen;

private:
    TModalWatcher m_watcher;
};

// Readable QString values in failure messages.
void PrintTo(const QString& s, std::ostream* os);
