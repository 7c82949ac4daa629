#pragma once

#include "DateUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// The database components: a connection, a transaction and statements over the Firebird
// client library, which is loaded at run time when the first connection is created. All
// errors are EIBError subclasses (IBErrors.h). A statement must not outlive its transaction,
// nor a transaction its connection; declare them in that order.

class TIBTransaction;
class TIBQuery;

// The client library's file name on this system.
inline constexpr const char* kClientLibraryName = "libfbclient.so.2";

class TIBDatabase {
public:
    // Loads the client library unless the process has loaded it already, and resolves the
    // functions used here. Raises EIBClientError kIBLibraryNotFound when the library cannot be
    // loaded, EOSError (ENOSYS) when it lacks one of the functions.
    TIBDatabase();
    explicit TIBDatabase(const std::string& clientLibrary);
    // Ends every transaction still active by its default action (a rollback when that fails)
    // and detaches; failures are dropped, because nobody is left to tell.
    ~TIBDatabase();
    TIBDatabase(const TIBDatabase&) = delete;
    TIBDatabase& operator=(const TIBDatabase&) = delete;

    const std::string& DatabaseName() const noexcept { return m_databaseName; }
    // The file path (UTF-8), or host:path for a server. Giving the same name again does
    // nothing; a different one while connected raises EIBClientError kDatabaseOpen. The client
    // library converts names by the locale's character set, taken at its first use: a name
    // outside ASCII needs a UTF-8 LC_CTYPE by then (QApplication sets one).
    void SetDatabaseName(const std::string& name);

    // Connection parameters, one "name=value" per line: user_name and password. A parameter
    // with an empty value is not sent, so the client library's own means apply (the OS user,
    // ISC_USER and ISC_PASSWORD). Other names raise EIBClientError at Open.
    std::vector<std::string> Params;
    // Runs right before every attach, for example to put the login settings into Params.
    std::function<void()> BeforeConnect;
    // Runs right after every successful attach.
    std::function<void()> AfterConnect;

    // The dialect statements are prepared in: 3 unless set; lowered at attach to the
    // database's own when that is lower.
    int SQLDialect() const noexcept { return m_sqlDialect; }
    void SetSQLDialect(int dialect) noexcept { m_sqlDialect = dialect; }
    // The attached database's own dialect; 0 when not connected.
    int DBSQLDialect() const noexcept { return m_dbSqlDialect; }

    bool Connected() const noexcept;
    // Attaches unless connected already. EIBClientError kDatabaseNameMissing for an empty name,
    // EIBInterBaseError when the server refuses.
    void Open();
    // Ends every active transaction by its default action, then detaches. Does nothing when
    // not connected. A failure leaves the connection open.
    void Close();
    // For a connection that is lost: frees every statement, rolls back every transaction and
    // detaches, ignoring what the client library answers, so that afterwards nothing is
    // attached and the next Open attaches anew. What the transactions held is gone with the
    // connection anyway; never throws.
    void ForceClose() noexcept;

private:
    friend class TIBTransaction;
    friend class TIBQuery;
    struct TImpl;

    std::unique_ptr<TImpl> m_impl;
    std::string m_databaseName;
    int m_sqlDialect = 3;
    int m_dbSqlDialect = 0;
    std::vector<TIBTransaction*> m_transactions;
};

enum class TTransactionAction { TARollback, TACommit };
enum class TAutoStopAction { saNone, saRollback, saCommit };

class TIBTransaction {
public:
    explicit TIBTransaction(TIBDatabase& database);
    // Ends a transaction still active by DefaultAction, and rolls back when that fails;
    // never throws. Callers that must report a failed commit end the transaction first.
    ~TIBTransaction();
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    // Transaction parameters, one per line, each the client API's item of that name:
    // read, write, read_committed, rec_version, no_rec_version, concurrency, consistency,
    // wait, nowait. Other names raise EIBClientError at start.
    std::vector<std::string> Params;
    // What happens when the last open statement of this transaction is closed.
    TAutoStopAction AutoStopAction = TAutoStopAction::saNone;
    // What ends a transaction still active when its connection closes or it is destroyed.
    TTransactionAction DefaultAction = TTransactionAction::TACommit;

    TIBDatabase& DefaultDatabase() const noexcept { return m_database; }
    bool Active() const noexcept;
    // EIBClientError kInTransaction when active, kDatabaseClosed when the connection is not
    // open; EIBInterBaseError when the server refuses.
    void StartTransaction();
    // Both first close every open statement of the transaction and release every prepared
    // one. Closing the last open statement may end the transaction already (AutoStopAction);
    // then nothing more is done. EIBClientError kNotInTransaction when not active.
    void Commit();
    void Rollback();

private:
    friend class TIBDatabase;
    friend class TIBQuery;
    struct TImpl;

    void EndTransaction(TTransactionAction action);
    // ForceClose's part: statements freed, a rollback whose answer is ignored.
    void Drop() noexcept;
    // Called by a statement that has just been closed.
    void CheckAutoStop();

    TIBDatabase& m_database;
    std::unique_ptr<TImpl> m_impl;
    std::vector<TIBQuery*> m_queries;
};

// A named parameter of a statement. An unset or cleared parameter is sent as NULL.
class TParam {
public:
    using TValue = std::variant<std::monostate, std::string, std::int32_t, std::int16_t, double, TDate>;

    explicit TParam(std::string name) : m_name(std::move(name)) {}
    const std::string& Name() const noexcept { return m_name; }

    // Text in code page 1251; it is sent marked as WIN1251, so the server stores it right in
    // columns of any character set.
    void SetAsString(const std::string& cp1251) { m_value = cp1251; }
    void SetAsInteger(std::int32_t v) { m_value = v; }
    void SetAsSmallInt(std::int16_t v) { m_value = v; }
    void SetAsDouble(double v) { m_value = v; }
    // A timestamp: the date at 00:00:00.
    void SetAsDateTime(const TDate& date) { m_value = date; }
    void Clear() { m_value = std::monostate{}; }

    bool IsNull() const noexcept { return std::holds_alternative<std::monostate>(m_value); }
    const TValue& Value() const noexcept { return m_value; }

private:
    std::string m_name;
    TValue m_value;
};

class TIBQuery {
public:
    TIBQuery(TIBDatabase& database, TIBTransaction& transaction);
    // Closes (the transaction's automatic end may follow) and frees the statement; never throws.
    ~TIBQuery();
    TIBQuery(const TIBQuery&) = delete;
    TIBQuery& operator=(const TIBQuery&) = delete;

    // The statement's lines; the text sent is every line followed by CR LF. Closes and
    // releases a prepared form first; the parameters are made anew, one per placeholder name
    // in the order the names first appear, spelled as the text spells them.
    void SetSQL(std::vector<std::string> lines);
    const std::vector<std::string>& SQL() const noexcept { return m_sql; }
    std::string Text() const;
    // Gives the parameters these spellings. The names must be the placeholder names of the
    // text, letter case ignored, in the same order; else EIBClientError.
    void DeclareParams(const std::vector<std::string>& names);

    const std::vector<TParam>& Params() const noexcept { return m_params; }
    // Letter case ignored; EIBClientError ParameterNotFound when the statement has none of
    // that name. Its value goes to every place of that name.
    TParam& ParamByName(const std::string& name);
    // The position in Params() of the parameter ParamByName(name) gives, with the same error;
    // it stays that parameter's position until the next SetSQL.
    std::size_t ParamIndex(const std::string& name) const;
    // The parameter at a position ParamIndex gave.
    TParam& ParamAt(std::size_t index) { return m_params[index]; }

    // Prepares the statement unless it is prepared: connection and transaction are opened on
    // demand. The prepared form is kept until the transaction ends.
    void Prepare();
    bool Prepared() const noexcept;

    // Executes a statement that returns rows and fetches the first one: connection,
    // transaction and preparation on demand. Does nothing when open already.
    void Open();
    // Ends the cursor. When the transaction is active and no statement of it stays open, its
    // AutoStopAction follows. Does nothing when not open.
    void Close();
    bool Active() const noexcept { return m_open; }
    // Executes a statement that returns no rows (for one that does, the rows are dropped).
    // EIBClientError kDatasetOpen when open.
    void ExecSQL();

    // The rows fetched so far: 0 or 1 after Open.
    int RecordCount() const noexcept { return m_recordCount; }
    // The first column of the current row as a 32-bit integer, converted by the server; NULL
    // reads as 0. EIBClientError when not open or there is no row.
    std::int32_t FirstColumnAsInteger() const;

private:
    friend class TIBTransaction;
    struct TImpl;

    void EnsurePrepared();
    void Execute();
    void Unprepare() noexcept;
    void CloseCursor();

    TIBDatabase& m_database;
    TIBTransaction& m_transaction;
    std::unique_ptr<TImpl> m_impl;
    std::vector<std::string> m_sql;
    std::vector<TParam> m_params;
    std::vector<std::size_t> m_placeParams; // for each marker, its index in m_params
    bool m_open = false;
    int m_recordCount = 0;
};
