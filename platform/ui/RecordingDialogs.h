#pragma once

#include "Dialogs.h"
#include "Exception.h"

#include <string>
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

    void ShowError(const std::string& message) override { Shown.push_back({TKind::Error, message, {}}); }
    void ShowInformation(const std::string& message) override { Shown.push_back({TKind::Information, message, {}}); }
    void ShowMessage(const std::string& message) override { Shown.push_back({TKind::Message, message, {}}); }
    void ShowException(const ::Exception& e) override
    {
        Shown.push_back({TKind::Exception, e.Message(), e.ClassName()});
    }
    void ShowStartupError(const ::Exception& e) override
    {
        Shown.push_back({TKind::StartupError, e.Message(), e.ClassName()});
    }

    std::vector<TShown> Shown;
};

// A cursor for tests: keeps the current shape and every change in order.
class TRecordingCursor : public IScreenCursor {
public:
    void SetHourglass() override { Hourglass = true, Changes.push_back(true); }
    void SetDefault() override { Hourglass = false, Changes.push_back(false); }

    bool Hourglass = false;
    std::vector<bool> Changes; // true: hourglass, false: default
};
