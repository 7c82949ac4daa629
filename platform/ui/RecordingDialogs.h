#pragma once

#include "Dialogs.h"
#include "Exception.h"
#include "OpenDialog.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Dialogs for tests: every box is recorded instead of shown, and returns at once.
class TRecordingDialogs : public IDialogs {
public:
    enum class TKind { Error, Information, Message, Exception, StartupError };
    struct TShown {
        TKind Kind;
        std::string Text;      // the message; for the two exception boxes the exception's message
        std::string ClassName; // the exception's class name, for the two exception boxes
        friend bool operator==(const TShown&, const TShown&) = default;
    };

    void ShowError(const std::string& message) override { Record({TKind::Error, message, {}}); }
    void ShowInformation(const std::string& message) override { Record({TKind::Information, message, {}}); }
    void ShowMessage(const std::string& message) override { Record({TKind::Message, message, {}}); }
    void ShowException(const ::Exception& e) override { Record({TKind::Exception, e.Message(), e.ClassName()}); }
    void ShowStartupError(const ::Exception& e) override
    {
        Record({TKind::StartupError, e.Message(), e.ClassName()});
    }

    std::vector<TShown> Shown;
    // Called with each box as it is shown, while the code that shows it waits, so a test can
    // look at the state of things at that moment.
    std::function<void(const TShown&)> OnShown;

private:
    void Record(TShown shown)
    {
        Shown.push_back(std::move(shown));
        if (OnShown)
            OnShown(Shown.back());
    }
};

// A cursor for tests: keeps the current shape and every change in order.
class TRecordingCursor : public IScreenCursor {
public:
    void SetHourglass() override { Hourglass = true, Changes.push_back(true); }
    void SetDefault() override { Hourglass = false, Changes.push_back(false); }

    bool Hourglass = false;
    std::vector<bool> Changes; // true: hourglass, false: default
};

// An open-file dialog for tests. Each Execute records the settings it was shown with and takes
// the next scripted answer: a path confirms that path, std::nullopt cancels; with no answer
// left it cancels.
class TScriptedOpenDialog : public TOpenDialog {
public:
    bool Execute() override
    {
        Showings.push_back(*this);
        if (Answers.empty())
            return false;
        const std::optional<std::u16string> answer = Answers.front();
        Answers.pop_front();
        if (answer)
            FileName = *answer;
        return answer.has_value();
    }

    std::deque<std::optional<std::u16string>> Answers;
    std::vector<TOpenDialogSettings> Showings;
};
