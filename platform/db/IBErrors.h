#pragma once

#include "Exception.h"

#include <string>

// Failures of the database components. SQLCode() and IBErrorCode() are the server's codes;
// both are 0 for what the components find themselves.
class EIBError : public Exception {
public:
    int SQLCode() const noexcept { return m_sqlCode; }
    long IBErrorCode() const noexcept { return m_ibErrorCode; }
    // True when the status said that the connection to the database is gone (the network cut,
    // the server stopped or shut the attachment down): the attachment can only be dropped.
    bool ConnectionLost() const noexcept { return m_connectionLost; }

protected:
    EIBError(const char* className, const std::string& message, int sqlCode, long ibErrorCode,
             bool connectionLost = false)
        : Exception(className, message), m_sqlCode(sqlCode), m_ibErrorCode(ibErrorCode),
          m_connectionLost(connectionLost)
    {
    }

private:
    int m_sqlCode;
    long m_ibErrorCode;
    bool m_connectionLost;
};

// The server (or the client library on its behalf) refused a call. The message is the client
// library's text for each entry of the status, one line each, joined with CR LF, without a
// full stop at the very end.
class EIBInterBaseError : public EIBError {
public:
    EIBInterBaseError(const std::string& message, int sqlCode, long ibErrorCode, bool connectionLost = false)
        : EIBError("EIBInterBaseError", message, sqlCode, ibErrorCode, connectionLost)
    {
    }

protected:
    EIBInterBaseError(const char* className, const std::string& message, int sqlCode, long ibErrorCode,
                      bool connectionLost)
        : EIBError(className, message, sqlCode, ibErrorCode, connectionLost)
    {
    }
};

// The same for SQL code -551: the user lacks a permission.
class EIBInterBaseRoleError : public EIBInterBaseError {
public:
    EIBInterBaseRoleError(const std::string& message, int sqlCode, long ibErrorCode)
        : EIBInterBaseError("EIBInterBaseRoleError", message, sqlCode, ibErrorCode, false)
    {
    }
};

// What the components find wrong before the server is asked.
class EIBClientError : public EIBError {
public:
    explicit EIBClientError(const std::string& message) : EIBError("EIBClientError", message, 0, 0) {}
};

// The components' own texts. The first one names the Windows library on purpose: operators
// and the help desk know the message by these words.
inline constexpr const char* kIBLibraryNotFound =
    "InterBase library gds32.dll not found in the path. Please install InterBase to use this functionality";
inline constexpr const char* kDatabaseNameMissing = "Database name is missing";
inline constexpr const char* kDatabaseOpen = "Cannot perform operation -- DB is currently open";
inline constexpr const char* kDatabaseClosed = "Cannot perform operation -- DB is not open";
inline constexpr const char* kNotInTransaction = "Transaction is not active";
inline constexpr const char* kInTransaction = "Transaction is active";
inline constexpr const char* kDatasetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* kDatasetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* kNoCurrentRow = "The dataset has no current row";
inline constexpr const char* kStatementReturnsNoRows = "The statement returns no rows";

// Whether e is a database failure that lost the connection (EIBError::ConnectionLost).
bool ConnectionLost(const Exception& e) noexcept;

// "Parameter "NAME" not found"
std::string ParameterNotFound(const std::string& name);
// "DPB Constant (NAME) is unknown" / "TPB Constant (NAME) is unknown"
std::string DpbConstantUnknown(const std::string& name);
std::string TpbConstantUnknown(const std::string& name);
