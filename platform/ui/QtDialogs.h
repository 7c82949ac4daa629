#pragma once

#include "Dialogs.h"
#include "FileUtils.h"
#include "OpenDialog.h"

#include <string>

class QString;

// The dialogs as modal Qt message boxes over the active window. Texts are shown as plain
// text, letter for letter, never read as markup.
class TQtDialogs : public IDialogs {
public:
    // The application's title and the module name of the start-up box come from the program
    // file's path (file-system bytes).
    explicit TQtDialogs(const std::string& programFilePath = ProgramFilePath());

    void ShowError(const std::string& message) override;
    void ShowInformation(const std::string& message) override;
    void ShowMessage(const std::string& message) override;
    void ShowException(const Exception& e) override;
    // The address shown is that of the code that reports the failure.
    void ShowStartupError(const Exception& e) override;

    const std::u16string& Title() const noexcept { return m_title; }

    // From now on no box is shown: each text goes to standard error instead (UTF-8, after the
    // box's title), and the call returns at once. For a program that is ending without an
    // operator to answer, or without a window system to show a box on.
    void StopShowingBoxes() noexcept { m_boxesStopped = true; }
    bool BoxesStopped() const noexcept { return m_boxesStopped; }

private:
    void Show(int icon, const std::u16string& title, const QString& text) const;

    std::u16string m_title;
    std::u16string m_moduleName;
    bool m_boxesStopped = false;
};

// The application's override cursor. It holds at most one shape, as a single cursor setting
// does: the hourglass replaces whatever is set, the default clears every override, including
// those set by others.
class TQtScreenCursor : public IScreenCursor {
public:
    void SetHourglass() override;
    void SetDefault() override;
};

// A Qt file dialog (Qt's own, never the desktop's native one) made for each showing, modal
// over the active window. It accepts any name typed into it, so a file or folder that does not
// exist can be chosen, and it can be resized.
class TQtOpenDialog : public TOpenDialog {
public:
    bool Execute() override;
};
