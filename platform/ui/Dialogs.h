#pragma once

#include <string>

class Exception;

// Every box the program shows goes through this interface, so the import run is the same
// code in the window and in tests. Texts are 8-bit code page 1251; each call is modal and
// returns when the operator has closed the box.
class IDialogs {
public:
    virtual ~IDialogs() = default;

    // Title "Error", the error icon, one "OK" button.
    virtual void ShowError(const std::string& message) = 0;
    // Title "Information", the information icon, one "OK" button.
    virtual void ShowInformation(const std::string& message) = 0;
    // The application's title, no icon, one "OK" button.
    virtual void ShowMessage(const std::string& message) = 0;
    // The application's default error box: its title, the error icon, the exception's
    // message with a full stop added when its last character sorts after ".".
    virtual void ShowException(const Exception& e) = 0;
    // The box of a failed start-up: "Application Error", a first line
    // "Exception %s in module %s at %p." and the message with a full stop.
    virtual void ShowStartupError(const Exception& e) = 0;
};

// The mouse cursor over the program's windows.
class IScreenCursor {
public:
    virtual ~IScreenCursor() = default;
    virtual void SetHourglass() = 0;
    virtual void SetDefault() = 0;
};
