/*
 * Runs SQL on a Firebird server through client functions looked up by name in a library loaded at
 * run time. A connection holds the attachment handle and a list of its transactions, and each
 * transaction holds a list of its statements; objects enter these lists when constructed and leave
 * them when destroyed. Opening a statement works downwards on demand: attach, start a transaction,
 * prepare, bind, execute, fetch one row. Ending works the other way: cursors are closed and
 * statements freed before the transaction ends, and transactions end before the detach. Client
 * calls report into a status vector, which is turned into an exception or deliberately ignored.
 */
#include "IBDatabase.h"

#include "CodePage.h"
#include "Exception.h"
#include "IBErrors.h"
#include "SqlParams.h"

#include <ibase.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <map>
#include <type_traits>

namespace {

// The client API functions used here, resolved from the library loaded at run time.
struct TClientApi {
    // decltype takes each signature from ibase.h without using the function itself, so the program
    // needs no link-time dependency on the client library.
    decltype(&::isc_attach_database) attach_database;
    decltype(&::isc_detach_database) detach_database;
    decltype(&::isc_database_info) database_info;
    decltype(&::isc_start_transaction) start_transaction;
    decltype(&::isc_commit_transaction) commit_transaction;
    decltype(&::isc_rollback_transaction) rollback_transaction;
    decltype(&::isc_dsql_allocate_statement) dsql_allocate_statement;
    decltype(&::isc_dsql_prepare) dsql_prepare;
    decltype(&::isc_dsql_describe) dsql_describe;
    decltype(&::isc_dsql_describe_bind) dsql_describe_bind;
    decltype(&::isc_dsql_execute) dsql_execute;
    decltype(&::isc_dsql_fetch) dsql_fetch;
    decltype(&::isc_dsql_free_statement) dsql_free_statement;
    decltype(&::isc_sqlcode) sqlcode;
    decltype(&::fb_interpret) interpret;
    decltype(&::isc_encode_timestamp) encode_timestamp;
    decltype(&::isc_vax_integer) vax_integer;
};

// Looks up one entry point and stores it with the type of the field it is given. On failure the
// library is closed before the throw, so the caller must let the exception pass and not touch the
// handle again.
template <typename TFunction>
void Resolve(void* library, const char* symbol, TFunction& function)
{
    void* address = ::dlsym(library, symbol);
    if (!address) {
        // dlsym sets no errno; "function not implemented" is what a missing entry point is.
        ::dlclose(library);
        throw EOSError(ENOSYS, SystemErrorMessage(ENOSYS));
    }
    function = reinterpret_cast<TFunction>(address);
}

// Loaded once per name and kept for the life of the process: the client library starts
// threads of its own and is not made to be unloaded. The table is never destroyed either, so
// a connection that is destroyed late at exit still finds its functions.
const TClientApi& LoadClientApi(const std::string& libraryName)
{
    static auto& loaded = *new std::map<std::string, TClientApi>;
    // Repeated calls with one name return the same table. A std::map does not move its elements on
    // insertion, so the references that connections, transactions and statements keep stay valid
    // when another library is added.
    if (const auto it = loaded.find(libraryName); it != loaded.end())
        return it->second;

    // RTLD_NOW makes unresolved functions of the library fail here and not at some later call;
    // RTLD_LOCAL keeps its symbols out of the lookup of libraries loaded afterwards.
    void* library = ::dlopen(libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw EIBClientError(kIBLibraryNotFound);
    // Filled as a local first and stored only when all lookups have succeeded, so a failed load
    // leaves no half-filled table behind and the next call tries again.
    TClientApi api{};
    Resolve(library, "isc_attach_database", api.attach_database);
    Resolve(library, "isc_detach_database", api.detach_database);
    Resolve(library, "isc_database_info", api.database_info);
    Resolve(library, "isc_start_transaction", api.start_transaction);
    Resolve(library, "isc_commit_transaction", api.commit_transaction);
    Resolve(library, "isc_rollback_transaction", api.rollback_transaction);
    Resolve(library, "isc_dsql_allocate_statement", api.dsql_allocate_statement);
    Resolve(library, "isc_dsql_prepare", api.dsql_prepare);
    Resolve(library, "isc_dsql_describe", api.dsql_describe);
    Resolve(library, "isc_dsql_describe_bind", api.dsql_describe_bind);
    Resolve(library, "isc_dsql_execute", api.dsql_execute);
    Resolve(library, "isc_dsql_fetch", api.dsql_fetch);
    Resolve(library, "isc_dsql_free_statement", api.dsql_free_statement);
    Resolve(library, "isc_sqlcode", api.sqlcode);
    Resolve(library, "fb_interpret", api.interpret);
    Resolve(library, "isc_encode_timestamp", api.encode_timestamp);
    Resolve(library, "isc_vax_integer", api.vax_integer);
    return loaded.emplace(libraryName, api).first->second;
}

// The embedded engine opens its shared files (at an attach, and again at the last detach of a
// database) in a loop that retries fstat for as long as errno reads EINTR, whatever fstat
// returned. A successful call leaves errno as it was, so an EINTR left behind by an earlier
// interrupted call of this thread (a signal that broke into the event loop's poll) makes that
// loop spin for ever. errno is cleared before the calls that get there.
void ClearStaleErrno() { errno = 0; }

// Reads a lead byte, derives the number of continuation bytes from its range, and checks that each
// of them has the form 10xxxxxx. The bytes D0 9F pass: D0 asks for one more byte, and 9F & C0 is
// 80. The empty string passes.
bool IsValidUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        // C0 and C1 are in none of the ranges, because they could only start an overlong form of
        // an ASCII character; bytes above F4 would lie beyond the last Unicode code point.
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        // The sequence must end inside the string. A lone D0 has i = 0, extra = 1 and size 1, so
        // it is refused before s[i + k] is read.
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// The server's texts hold names as the system spells them: file paths in UTF-8, key values in
// the bytes the column stores (code page 1251 here). Our 8-bit text is code page 1251, so a
// text that reads as UTF-8 is converted and any other is kept as it is.
std::string ServerTextToAnsi(const std::string& text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    // For example D0 9F is valid UTF-8 and becomes the single byte CF, while CF F0, two letters in
    // code page 1251, fails the check because F0 is no continuation byte, and is kept.
    return (!ascii && IsValidUtf8(text)) ? Utf8ToAnsi(text) : text;
}

// The vector a client call reports into. It starts zeroed and converts to ISC_STATUS*, so it can
// be passed directly as a call's first argument. An error reads as 1 followed by a nonzero code; 1
// followed by 0 is success, even if warnings come after it.
struct TStatus {
    ISC_STATUS_ARRAY Vector{};
    operator ISC_STATUS*() { return Vector; }
    bool Failed() const { return Vector[0] == 1 && Vector[1] != 0; }
};

// The codes by which the client library says that an attachment is gone for good: the
// network failed, the server went away or shut the attachment down, or the library itself
// ended the attachment (its handle is no longer valid).
bool SaysConnectionLost(const ISC_STATUS* status)
{
    constexpr ISC_STATUS kLost[] = {isc_network_error, isc_net_read_err,   isc_net_write_err,
                                    isc_lost_db_connection, isc_conn_lost, isc_shutdown,
                                    isc_att_shutdown,   isc_net_server_shutdown, isc_bad_db_handle};
    // A status is a list of (kind, value) pairs, ended by isc_arg_end; strings come as
    // pointers, isc_arg_cstring as a length and a pointer.
    for (const ISC_STATUS* p = status; p < status + ISC_STATUS_LENGTH && *p != isc_arg_end;) {
        if (*p == isc_arg_gds && std::find(std::begin(kLost), std::end(kLost), p[1]) != std::end(kLost))
            return true;
        p += *p == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// Turns a failed status into an exception. Call it with the status of the failed call itself: a
// status that another call has reused since would give the wrong text and codes.
[[noreturn]] void RaiseInterBaseError(const TClientApi& api, const TStatus& status)
{
    std::string message;
    const ISC_STATUS* cursor = status.Vector;
    char line[1024];
    // Each call writes one message of the chain into line and moves cursor on, until it returns 0.
    // The messages are joined by CR LF and one final full stop is cut: "a" and "b." give "a", CR
    // LF, "b".
    while (api.interpret(line, sizeof line, &cursor)) {
        if (!message.empty())
            message += "\r\n";
        message += line;
    }
    if (!message.empty() && message.back() == '.')
        message.pop_back();
    message = ServerTextToAnsi(message);
    const int sqlCode = static_cast<int>(api.sqlcode(status.Vector));
    const long errorCode = static_cast<long>(status.Vector[1]);
    // This code gets its own exception class, which is given no connection-lost flag; for the
    // other codes the flag is worked out from the whole vector.
    if (sqlCode == -551)
        throw EIBInterBaseRoleError(message, sqlCode, errorCode);
    throw EIBInterBaseError(message, sqlCode, errorCode, SaysConnectionLost(status.Vector));
}

// Meant to follow a client call directly, before the status is used again. Code that must clean up
// first tests Failed() itself and raises afterwards.
void Check(const TClientApi& api, const TStatus& status)
{
    if (status.Failed())
        RaiseInterBaseError(api, status);
}

// Changes the letters A to Z only and leaves other bytes alone, so the result does not depend on
// the locale.
std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Builds the attach parameters: a version byte, then for each item its code, a length byte and the
// value. "user_name=app" adds the item code, 3, and the bytes "app".
std::string BuildDpb(const std::vector<std::string>& params)
{
    static const std::map<std::string, char> kItems = {
        {"user_name", isc_dpb_user_name},
        {"password", isc_dpb_password},
    };
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    for (const std::string& line : params) {
        const std::size_t eq = line.find('=');
        // The split is at the first "=", so a value may contain more of them. A line without "="
        // is a name with an empty value, since substr(0, npos) takes it whole. Spaces are not
        // trimmed and count as part of the name or value.
        const std::string name = LowerAscii(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        const auto item = kItems.find(name);
        // The name is checked before the value, so an unknown name raises even when its value is
        // empty.
        if (item == kItems.end())
            throw EIBClientError(DpbConstantUnknown(name));
        if (value.empty())
            continue;
        // The length is sent in a single byte, so 255 is the most it can express.
        if (value.size() > 255)
            throw EIBClientError("Connection parameter " + name + " is longer than 255 bytes");
        dpb += item->second;
        dpb += static_cast<char>(value.size());
        dpb += value;
    }
    return dpb;
}

// Builds the transaction parameters: a version byte followed by one code per entry, in the order
// given.
std::string BuildTpb(const std::vector<std::string>& params)
{
    static const std::map<std::string, char> kItems = {
        {"read", isc_tpb_read},
        {"write", isc_tpb_write},
        {"read_committed", isc_tpb_read_committed},
        {"rec_version", isc_tpb_rec_version},
        {"no_rec_version", isc_tpb_no_rec_version},
        {"concurrency", isc_tpb_concurrency},
        {"consistency", isc_tpb_consistency},
        {"wait", isc_tpb_wait},
        {"nowait", isc_tpb_nowait},
    };
    // No parameters give an empty block without even the version byte; StartTransaction then
    // passes a null pointer, and the client library uses its default transaction.
    if (params.empty())
        return {};
    std::string tpb(1, static_cast<char>(isc_tpb_version3));
    for (const std::string& param : params) {
        const auto item = kItems.find(LowerAscii(param));
        if (item == kItems.end())
            throw EIBClientError(TpbConstantUnknown(param));
        tpb += item->second;
    }
    return tpb;
}

// AllocateSqlda takes its memory from calloc, so it must go back through free and not delete.
struct TFree {
    void operator()(XSQLDA* p) const { std::free(p); }
};
using TSqlda = std::unique_ptr<XSQLDA, TFree>;

// Makes a zeroed descriptor with room for count columns or markers. XSQLDA ends in an array
// declared with one element, so the size comes from XSQLDA_LENGTH; at least one element is
// allocated even for a count of 0. sqln is the room there is, sqld what the server later reports.
TSqlda AllocateSqlda(short count)
{
    const short n = std::max<short>(count, 1);
    TSqlda sqlda(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n))));
    if (!sqlda)
        throw std::bad_alloc();
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = n;
    return sqlda;
}

// The bytes one marker's value is sent from, for the kinds that are not text.
struct TInputSlot {
    ISC_TIMESTAMP Timestamp{};
    ISC_LONG Long = 0;
    ISC_SHORT Short = 0;
    double Double = 0;
    ISC_SHORT Indicator = 0;
};

// Sent as the subtype of text parameters, where the client API expects the character set of the
// bytes.
constexpr short kWin1251 = 52;
// The largest value of the signed 16-bit sqllen that carries a text's length.
constexpr std::size_t kMaxTextBytes = 32767;

} // namespace

// ---------------------------------------------------------------------------- TIBDatabase

struct TIBDatabase::TImpl {
    explicit TImpl(const TClientApi& clientApi) : api(clientApi) {}
    // A failed detach leaves nothing to do: the handle is gone for this program either way.
    ~TImpl()
    {
        // Still set when the connection was not closed explicitly. The TIBDatabase destructor body
        // has ended the transactions by the time this runs.
        if (handle) {
            TStatus status;
            api.detach_database(status, &handle);
        }
    }
    const TClientApi& api;
    isc_db_handle handle = 0;
};

// Statements and transactions take their function table from the connection, so all three work
// with the same library.
TIBDatabase::TIBDatabase() : TIBDatabase(kClientLibraryName) {}

TIBDatabase::TIBDatabase(const std::string& clientLibrary)
    : m_impl(std::make_unique<TImpl>(LoadClientApi(clientLibrary)))
{
}

TIBDatabase::~TIBDatabase()
{
    for (TIBTransaction* transaction : std::vector<TIBTransaction*>(m_transactions)) {
        if (!transaction->Active())
            continue;
        try {
            transaction->EndTransaction(transaction->DefaultAction);
        } catch (...) {
            // The default action can be a commit that the server refuses; a rollback is the last
            // attempt before the detach.
            try {
                transaction->EndTransaction(TTransactionAction::TARollback);
            } catch (...) {
            }
        }
    }
}

void TIBDatabase::SetDatabaseName(const std::string& name)
{
    if (name == m_databaseName)
        return;
    if (Connected())
        throw EIBClientError(kDatabaseOpen);
    m_databaseName = name;
}

bool TIBDatabase::Connected() const noexcept
{
    return m_impl->handle != 0;
}

void TIBDatabase::Open()
{
    if (Connected())
        return;
    if (m_databaseName.empty())
        throw EIBClientError(kDatabaseNameMissing);
    // Called before the parameter block is built, so what it puts into Params applies to this very
    // attach. The check for an empty database name has already been made by then.
    if (BeforeConnect)
        BeforeConnect();
    const std::string dpb = BuildDpb(Params);
    const TClientApi& api = m_impl->api;

    TStatus status;
    // A local handle is used so that Connected() stays false when the attach fails.
    isc_db_handle handle = 0;
    ClearStaleErrno();
    api.attach_database(status, 0, m_databaseName.c_str(), &handle, static_cast<short>(dpb.size()), dpb.data());
    Check(api, status);
    m_impl->handle = handle;

    const char items[] = {isc_info_db_sql_dialect, isc_info_end};
    char buffer[32] = {};
    api.database_info(status, &m_impl->handle, sizeof items, items, sizeof buffer, buffer);
    if (status.Failed()) {
        // The detach gets a status of its own, because the first one still holds the error to be
        // raised. The caller sees a failed Open and no attachment.
        TStatus ignored;
        api.detach_database(ignored, &m_impl->handle);
        m_impl->handle = 0;
        RaiseInterBaseError(api, status);
    }
    int dialect = 1; // what a server that does not know the item has
    // The answer is the item code, a two-byte length with the low byte first, then the value in
    // the same byte order. The bytes (item), 1, 0, 3 give length 1 and dialect 3.
    if (buffer[0] == isc_info_db_sql_dialect) {
        const short length = static_cast<short>(api.vax_integer(buffer + 1, 2));
        dialect = static_cast<int>(api.vax_integer(buffer + 3, length));
    }
    m_dbSqlDialect = dialect;
    // A setting of 3 on a database of dialect 1 becomes 1; a setting of 1 on a database of dialect
    // 3 stays 1.
    m_sqlDialect = std::min(m_sqlDialect, dialect);
    // Runs last, when Connected() is true and both dialects are set, so the callback can already
    // run statements.
    if (AfterConnect)
        AfterConnect();
}

void TIBDatabase::Close()
{
    if (!Connected())
        return;
    // If ending a transaction raises, the exception leaves here before the detach and the
    // connection stays usable.
    for (TIBTransaction* transaction : std::vector<TIBTransaction*>(m_transactions))
        if (transaction->Active())
            transaction->EndTransaction(transaction->DefaultAction);
    TStatus status;
    ClearStaleErrno();
    m_impl->api.detach_database(status, &m_impl->handle);
    Check(m_impl->api, status);
    // Reached only after a successful detach; after a failed one Connected() stays true.
    m_impl->handle = 0;
    m_dbSqlDialect = 0;
}

// Works from the inside out like Close, but through Drop, which skips closing cursors and the
// automatic stop, as both could raise.
void TIBDatabase::ForceClose() noexcept
{
    for (TIBTransaction* transaction : m_transactions)
        transaction->Drop();
    if (Connected()) {
        TStatus ignored;
        m_impl->api.detach_database(ignored, &m_impl->handle);
        m_impl->handle = 0;
    }
    m_dbSqlDialect = 0;
}

// ------------------------------------------------------------------------- TIBTransaction

struct TIBTransaction::TImpl {
    explicit TImpl(const TClientApi& clientApi) : api(clientApi) {}
    // A handle is still set here only when the transaction's destructor could neither end it by
    // its default action nor roll it back.
    ~TImpl()
    {
        if (handle) {
            TStatus status;
            api.rollback_transaction(status, &handle);
        }
    }
    const TClientApi& api;
    isc_tr_handle handle = 0;
};

TIBTransaction::TIBTransaction(TIBDatabase& database)
    : m_database(database), m_impl(std::make_unique<TImpl>(database.m_impl->api))
{
    m_database.m_transactions.push_back(this);
}

TIBTransaction::~TIBTransaction()
{
    if (Active()) {
        try {
            EndTransaction(DefaultAction);
        } catch (...) {
            try {
                EndTransaction(TTransactionAction::TARollback);
            } catch (...) {
            }
        }
    }
    // The connection must still exist at this point, since its list is changed here.
    auto& list = m_database.m_transactions;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool TIBTransaction::Active() const noexcept
{
    return m_impl->handle != 0;
}

void TIBTransaction::StartTransaction()
{
    if (Active())
        throw EIBClientError(kInTransaction);
    if (!m_database.Connected())
        throw EIBClientError(kDatabaseClosed);
    const std::string tpb = BuildTpb(Params);
    TStatus status;
    isc_tr_handle handle = 0;
    // The function takes a variable number of arguments: after the count come, for each database,
    // the address of its handle, the length of the parameter block and the block. The count is 1
    // because a transaction here spans one connection.
    m_impl->api.start_transaction(status, &handle, 1, &m_database.m_impl->handle,
                                  static_cast<unsigned short>(tpb.size()), tpb.empty() ? nullptr : tpb.data());
    Check(m_impl->api, status);
    m_impl->handle = handle;
}

void TIBTransaction::Commit()
{
    EndTransaction(TTransactionAction::TACommit);
}

void TIBTransaction::Rollback()
{
    EndTransaction(TTransactionAction::TARollback);
}

// Commit, Rollback, the connection's Close, both destructors and the automatic stop all end a
// transaction here. Statements are freed first, so each must be prepared again in the next
// transaction; their SQL text and parameter values are kept.
void TIBTransaction::EndTransaction(TTransactionAction action)
{
    if (!Active())
        throw EIBClientError(kNotInTransaction);
    // Closing the last open statement may end the transaction by itself (CheckAutoStop).
    for (TIBQuery* query : std::vector<TIBQuery*>(m_queries))
        query->Close();
    for (TIBQuery* query : m_queries)
        query->Unprepare();
    // Closing a cursor above may have led through CheckAutoStop into a nested call of this method,
    // which has then ended the transaction by AutoStopAction.
    if (!Active())
        return;
    TStatus status;
    if (action == TTransactionAction::TACommit)
        m_impl->api.commit_transaction(status, &m_impl->handle);
    else
        m_impl->api.rollback_transaction(status, &m_impl->handle);
    Check(m_impl->api, status);
    // Not reached after a failure, so Active() stays true and the caller can still roll back.
    m_impl->handle = 0;
}

void TIBTransaction::Drop() noexcept
{
    // The open flag is cleared directly instead of through Close, which would ask the server to
    // close the cursor and could start the automatic stop. Statements are freed before the
    // rollback.
    for (TIBQuery* query : m_queries) {
        query->m_open = false;
        query->m_recordCount = 0;
        query->Unprepare();
    }
    if (Active()) {
        TStatus ignored;
        m_impl->api.rollback_transaction(ignored, &m_impl->handle);
        m_impl->handle = 0;
    }
}

// Ends the transaction when no statement on it has an open cursor. Close is what leads here, so
// statements run by ExecSQL alone do not trigger it and the caller has to end their transaction.
void TIBTransaction::CheckAutoStop()
{
    if (AutoStopAction == TAutoStopAction::saNone || !Active())
        return;
    for (const TIBQuery* query : m_queries)
        if (query->Active())
            return;
    EndTransaction(AutoStopAction == TAutoStopAction::saCommit ? TTransactionAction::TACommit
                                                               : TTransactionAction::TARollback);
}

// ------------------------------------------------------------------------------- TIBQuery

struct TIBQuery::TImpl {
    explicit TImpl(const TClientApi& clientApi) : api(clientApi) {}
    ~TImpl() { Free(); }

    // Errors are dropped: a statement whose connection is lost is freed with the connection.
    void Free() noexcept
    {
        if (handle) {
            TStatus status;
            api.dsql_free_statement(status, &handle, DSQL_drop);
            handle = 0;
        }
        input.reset();
        output.reset();
        inputSlots.clear();
        outputBuffers.clear();
        outputIndicators.clear();
        prepared = false;
    }

    const TClientApi& api;
    isc_stmt_handle handle = 0;
    bool prepared = false;
    TSqlda input;
    TSqlda output;
    std::vector<TInputSlot> inputSlots;
    std::vector<std::vector<char>> outputBuffers;
    std::vector<ISC_SHORT> outputIndicators;
};

TIBQuery::TIBQuery(TIBDatabase& database, TIBTransaction& transaction)
    : m_database(database), m_transaction(transaction), m_impl(std::make_unique<TImpl>(database.m_impl->api))
{
    // Checked before the statement enters the transaction's list, so a refused construction leaves
    // no pointer to a dead object there.
    if (&transaction.DefaultDatabase() != &database)
        throw EIBClientError("The transaction of a statement must be on the statement's connection");
    m_transaction.m_queries.push_back(this);
}

// Close may end the transaction, which frees this statement as well; the Unprepare that follows
// then finds nothing left to do.
TIBQuery::~TIBQuery()
{
    try {
        Close();
    } catch (...) {
    }
    Unprepare();
    auto& list = m_transaction.m_queries;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Maps markers to parameters: each distinct name gets one entry in m_params, and each place in the
// text gets the index of its entry. The names A, B, a give the parameters A and B and the places
// 0, 1, 0, as letter case does not count. Earlier parameter values are lost.
void TIBQuery::SetSQL(std::vector<std::string> lines)
{
    Close();
    Unprepare();
    m_sql = std::move(lines);
    m_params.clear();
    m_placeParams.clear();
    for (const std::string& name : ParseSqlParams(Text()).Names) {
        auto found = std::find_if(m_params.begin(), m_params.end(),
                                  [&](const TParam& p) { return SameName(p.Name(), name); });
        if (found == m_params.end()) {
            m_params.emplace_back(name);
            // emplace_back may move the vector's elements, so the iterator is taken anew.
            found = m_params.end() - 1;
        }
        m_placeParams.push_back(static_cast<std::size_t>(found - m_params.begin()));
    }
}

std::string TIBQuery::Text() const
{
    std::string text;
    for (const std::string& line : m_sql)
        text += line + "\r\n";
    return text;
}

// All names are compared before anything changes, so a mismatch leaves the parameters as they
// were. On a match each one is replaced by a fresh parameter, which clears its value; declare
// first and assign values afterwards.
void TIBQuery::DeclareParams(const std::vector<std::string>& names)
{
    bool match = names.size() == m_params.size();
    for (std::size_t i = 0; match && i < names.size(); ++i)
        match = SameName(names[i], m_params[i].Name());
    if (!match)
        throw EIBClientError("The declared parameters do not match the statement's placeholders");
    for (std::size_t i = 0; i < names.size(); ++i)
        m_params[i] = TParam(names[i]);
}

TParam& TIBQuery::ParamByName(const std::string& name)
{
    return m_params[ParamIndex(name)];
}

std::size_t TIBQuery::ParamIndex(const std::string& name) const
{
    const auto found = std::find_if(m_params.begin(), m_params.end(),
                                    [&](const TParam& p) { return SameName(p.Name(), name); });
    if (found == m_params.end())
        throw EIBClientError(ParameterNotFound(name));
    return static_cast<std::size_t>(found - m_params.begin());
}

bool TIBQuery::Prepared() const noexcept
{
    return m_impl->prepared;
}

void TIBQuery::Prepare()
{
    EnsurePrepared();
}

// Brings the statement to the point where Execute can run. The connection comes before the
// transaction, because StartTransaction refuses a closed one. Does nothing when prepared, which
// holds until the transaction ends or SetSQL is called.
void TIBQuery::EnsurePrepared()
{
    if (m_impl->prepared)
        return;
    if (!m_database.Connected())
        m_database.Open();
    if (!m_transaction.Active())
        m_transaction.StartTransaction();

    TImpl& impl = *m_impl;
    const TClientApi& api = impl.api;
    const std::string text = ParseSqlParams(Text()).Text;
    const auto places = static_cast<short>(m_placeParams.size());
    try {
        TStatus status;
        api.dsql_allocate_statement(status, &m_database.m_impl->handle, &impl.handle);
        Check(api, status);

        // Room for one column is enough for statements that return none or one. For a select of
        // three columns the prepare reports sqld 3 against sqln 1, and the columns are described
        // again into a descriptor of the right size.
        impl.output = AllocateSqlda(1);
        // The 0 is the text's length and tells the client library that the text ends at its null
        // byte.
        api.dsql_prepare(status, &m_transaction.m_impl->handle, &impl.handle, 0, text.c_str(),
                         static_cast<unsigned short>(m_database.SQLDialect()), impl.output.get());
        Check(api, status);
        if (impl.output->sqld > impl.output->sqln) {
            impl.output = AllocateSqlda(impl.output->sqld);
            api.dsql_describe(status, &impl.handle, SQLDA_VERSION1, impl.output.get());
            Check(api, status);
        }

        impl.input = AllocateSqlda(places);
        api.dsql_describe_bind(status, &impl.handle, SQLDA_VERSION1, impl.input.get());
        Check(api, status);
        // Execute walks the slots and the descriptor's entries side by side, so the server's
        // marker count must equal the number of places found by the parser.
        if (impl.input->sqld != places)
            throw EIBClientError("The statement has " + std::to_string(impl.input->sqld) + " parameter markers, " +
                                 std::to_string(places) + " placeholders were found");
        impl.inputSlots.assign(static_cast<std::size_t>(places), TInputSlot{});

        // Every column gets a buffer of its described type and a NULL indicator; the first
        // column is read as a 32-bit integer, converted by the server.
        XSQLDA& out = *impl.output;
        impl.outputBuffers.assign(static_cast<std::size_t>(out.sqld), {});
        impl.outputIndicators.assign(static_cast<std::size_t>(out.sqld), 0);
        for (short i = 0; i < out.sqld; ++i) {
            XSQLVAR& var = out.sqlvar[i];
            if (i == 0) {
                var.sqltype = SQL_LONG + 1;
                var.sqllen = sizeof(ISC_LONG);
                var.sqlscale = 0;
                var.sqlsubtype = 0;
            } else {
                // The lowest bit of sqltype says that the value may be NULL and has an indicator;
                // it is set for every column so that sqlind is used.
                var.sqltype = static_cast<short>(var.sqltype | 1);
            }
            // A varying text is preceded by its two-byte length, which sqllen leaves out: a sqllen
            // of 10 needs 12 bytes. The type is compared without its NULL bit. At least one byte
            // is allocated, so sqldata points at real storage.
            const std::size_t size = static_cast<std::size_t>(var.sqllen) + ((var.sqltype & ~1) == SQL_VARYING ? 2 : 0);
            impl.outputBuffers[static_cast<std::size_t>(i)].assign(std::max<std::size_t>(size, 1), 0);
            var.sqldata = impl.outputBuffers[static_cast<std::size_t>(i)].data();
            var.sqlind = &impl.outputIndicators[static_cast<std::size_t>(i)];
        }
        impl.prepared = true;
    } catch (...) {
        // Frees whatever was built before the error, so the next attempt starts from nothing.
        impl.Free();
        throw;
    }
}

void TIBQuery::Unprepare() noexcept
{
    m_impl->Free();
}

namespace {

// Describes one value to the server by its own type and overwrites the type the server described,
// leaving the conversion to the column's type to the server. The descriptor receives pointers into
// the slot or the parameter's own string, so both must stay unchanged until the execute call
// returns.
void BindValue(const TClientApi& api, const TParam& param, XSQLVAR& var, TInputSlot& slot)
{
    var.sqlscale = 0;
    var.sqlsubtype = 0;
    slot.Indicator = 0;
    var.sqlind = &slot.Indicator;
    const TParam::TValue& value = param.Value();
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (text->size() > kMaxTextBytes)
            throw EIBClientError("The text of parameter \"" + param.Name() + "\" is longer than 32767 bytes");
        var.sqltype = SQL_TEXT + 1;
        var.sqllen = static_cast<short>(text->size());
        var.sqlsubtype = kWin1251;
        var.sqldata = const_cast<char*>(text->data());
    } else if (const auto* i32 = std::get_if<std::int32_t>(&value)) {
        slot.Long = *i32;
        var.sqltype = SQL_LONG + 1;
        var.sqllen = sizeof(ISC_LONG);
        var.sqldata = reinterpret_cast<char*>(&slot.Long);
    } else if (const auto* i16 = std::get_if<std::int16_t>(&value)) {
        slot.Short = *i16;
        var.sqltype = SQL_SHORT + 1;
        var.sqllen = sizeof(ISC_SHORT);
        var.sqldata = reinterpret_cast<char*>(&slot.Short);
    } else if (const auto* d = std::get_if<double>(&value)) {
        slot.Double = *d;
        var.sqltype = SQL_DOUBLE + 1;
        var.sqllen = sizeof(double);
        var.sqldata = reinterpret_cast<char*>(&slot.Double);
    } else if (const auto* date = std::get_if<TDate>(&value)) {
        // std::tm counts years from 1900 and months from 0: 5 March 2024 becomes 124, 2, 5. The
        // time fields stay 0, which gives midnight.
        std::tm tm{};
        tm.tm_year = date->Year - 1900;
        tm.tm_mon = date->Month - 1;
        tm.tm_mday = date->Day;
        api.encode_timestamp(&tm, &slot.Timestamp);
        var.sqltype = SQL_TIMESTAMP + 1;
        var.sqllen = sizeof(ISC_TIMESTAMP);
        var.sqldata = reinterpret_cast<char*>(&slot.Timestamp);
    } else {
        // An indicator of -1 means NULL. The type and length are formal then, and sqldata just
        // points at valid storage.
        slot.Indicator = -1;
        var.sqltype = SQL_TEXT + 1;
        var.sqllen = 0;
        var.sqldata = reinterpret_cast<char*>(&slot.Long);
    }
}

} // namespace

// Needs a prepared statement. Values are bound anew at each run, so parameters may change between
// runs without preparing again; a name used in several places is bound once for each.
void TIBQuery::Execute()
{
    TImpl& impl = *m_impl;
    for (std::size_t i = 0; i < impl.inputSlots.size(); ++i)
        BindValue(impl.api, m_params[m_placeParams[i]], impl.input->sqlvar[i], impl.inputSlots[i]);
    TStatus status;
    impl.api.dsql_execute(status, &m_transaction.m_impl->handle, &impl.handle, SQLDA_VERSION1,
                          impl.inputSlots.empty() ? nullptr : impl.input.get());
    Check(impl.api, status);
}

void TIBQuery::Open()
{
    if (m_open)
        return;
    EnsurePrepared();
    TImpl& impl = *m_impl;
    // Checked after preparing, because the column count is known only from the server's
    // description.
    if (impl.output->sqld == 0)
        throw EIBClientError(kStatementReturnsNoRows);
    Execute();
    TStatus status;
    const ISC_STATUS fetched = impl.api.dsql_fetch(status, &impl.handle, SQLDA_VERSION1, impl.output.get());
    // 0 means a row was fetched and 100 that there are no more rows; both are successes, and an
    // empty result leaves the statement open with a record count of 0. On other values the cursor
    // is closed under a separate status, which keeps the fetch error for the exception.
    if (fetched != 0 && fetched != 100) {
        TStatus ignored;
        impl.api.dsql_free_statement(ignored, &impl.handle, DSQL_close);
        RaiseInterBaseError(impl.api, status);
    }
    m_open = true;
    m_recordCount = fetched == 0 ? 1 : 0;
}

// DSQL_close ends the cursor and keeps the prepared statement for the next run, unlike DSQL_drop
// in Free.
void TIBQuery::CloseCursor()
{
    TStatus status;
    m_impl->api.dsql_free_statement(status, &m_impl->handle, DSQL_close);
    Check(m_impl->api, status);
}

void TIBQuery::Close()
{
    if (!m_open)
        return;
    // Cleared before anything else, because CheckAutoStop may reach EndTransaction, which calls
    // Close on this statement again; that call then returns at once. If closing the cursor raises,
    // the statement counts as closed and the automatic stop is skipped.
    m_open = false;
    m_recordCount = 0;
    CloseCursor();
    m_transaction.CheckAutoStop();
}

void TIBQuery::ExecSQL()
{
    if (m_open)
        throw EIBClientError(kDatasetOpen);
    EnsurePrepared();
    Execute();
    TImpl& impl = *m_impl;
    if (impl.output->sqld > 0) {
        // The rows of a select run this way are not wanted; its cursor must not stay open.
        TStatus ignored;
        impl.api.dsql_free_statement(ignored, &impl.handle, DSQL_close);
    }
}

std::int32_t TIBQuery::FirstColumnAsInteger() const
{
    if (!m_open)
        throw EIBClientError(kDatasetClosed);
    if (m_recordCount == 0)
        throw EIBClientError(kNoCurrentRow);
    // A negative indicator marks NULL, and the buffer's content has no meaning then.
    if (m_impl->outputIndicators[0] < 0)
        return 0;
    ISC_LONG value = 0;
    // Copied byte by byte, as a char buffer must not be read through an integer pointer. The size
    // fits because EnsurePrepared described the first column as a 32-bit integer.
    std::copy_n(m_impl->outputBuffers[0].data(), sizeof value, reinterpret_cast<char*>(&value));
    return value;
}
