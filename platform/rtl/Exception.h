#pragma once

#include <stdexcept>
#include <string>

// The root of every failure the program reports. The class name is data, not RTTI: it is
// shown to the operator and written to the log, so each subclass passes the exact name.
// Messages are 8-bit text in code page 1251, like everything the log and the dialogs take.
class Exception : public std::runtime_error {
public:
    Exception(const char* className, const std::string& message);
    const std::string& ClassName() const noexcept { return m_className; }
    std::string Message() const { return what(); }

private:
    std::string m_className;
};

// Conversion of text to a number or a date failed.
class EConvertError : public Exception {
public:
    explicit EConvertError(const std::string& m) : Exception("EConvertError", m) {}
};

// A file operation failed; ErrorCode() is the number the message was chosen by.
class EInOutError : public Exception {
public:
    EInOutError(int errorCode, const std::string& m) : Exception("EInOutError", m), m_errorCode(errorCode) {}
    int ErrorCode() const noexcept { return m_errorCode; }

private:
    int m_errorCode;
};

class EListError : public Exception {
public:
    explicit EListError(const std::string& m) : Exception("EListError", m) {}
};

class EIntfCastError : public Exception {
public:
    explicit EIntfCastError(const std::string& m) : Exception("EIntfCastError", m) {}
};

class EOverflow : public Exception {
public:
    explicit EOverflow(const std::string& m) : Exception("EOverflow", m) {}
};

// An operating-system call failed; ErrorCode() is its errno.
class EOSError : public Exception {
public:
    EOSError(int errorCode, const std::string& m) : Exception("EOSError", m), m_errorCode(errorCode) {}
    int ErrorCode() const noexcept { return m_errorCode; }

private:
    int m_errorCode;
};

// The runtime's fixed texts, in one place so tests compare them exactly.
inline constexpr const char* kInterfaceNotSupported = "Interface not supported";
inline constexpr const char* kFloatingPointOverflow = "Floating point overflow";

// "List index out of bounds (%d)"
std::string ListIndexOutOfBounds(int index);
// "System Error.  Code: %d." CR LF and the system's text for that number.
std::string SystemErrorMessage(int errorCode);
