/*
 * Creates a Firebird database from the example schema and fills and reads it for tests, through
 * the client library's C interface. SQL from the public helpers goes through Run, which attaches
 * when needed, prepares the statement, binds the parameters, runs it and returns each column as
 * text or null. Run commits each statement on its own unless a TBatch has put its transaction in
 * m_batchTr, in which case the statements join that one. Errors come back in a status vector that
 * Check turns into exceptions, and small owner types release statements and transactions on the
 * way out.
 */
#include "HostDatabase.h"

#include <ibase.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <variant>

// The code here treats handles as plain integers with 0 for "none": it tests them, sets them to 0
// and exchanges them.
static_assert(std::is_same_v<isc_db_handle, unsigned int> && std::is_same_v<isc_tr_handle, unsigned int>);

namespace {

// Both settings below are read by the client library once, at its first use, so they are
// made before main.
const bool kEngineEnvironmentSet = [] {
    // The client library converts file names by the locale's character set, and the program
    // runs with a UTF-8 one (QApplication sets it); in the "C" locale a Cyrillic path fails.
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    // Only the character type category changes, so the format of numbers stays as it was.
    if (!ctype || !std::strstr(ctype, "UTF-8"))
        std::setlocale(LC_CTYPE, "C.UTF-8");

    // The embedded engine keeps its lock files in one folder, /tmp/firebird by default, which
    // only root and the group firebird may write. Tests take a folder of their own unless one
    // is named, which also keeps them apart from a system server.
    if (std::getenv("FIREBIRD_LOCK"))
        return true;
    // The user id in the name gives each user a folder of their own; for uid 1000 it ends in
    // dornesta-fblock-1000.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("dornesta-fblock-" + std::to_string(::getuid()))).string();
    struct stat st {};
    // A folder left by an earlier run is taken over only if it is a real directory of this user.
    // lstat is used so that a link with that name is not accepted.
    if (::mkdir(folder.c_str(), 0700) != 0 &&
        (errno != EEXIST || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()))
        return false; // not ours: leave the engine's default
    ::setenv("FIREBIRD_LOCK", folder.c_str(), 0);
    return true;
}();

} // namespace

// The client library, its engine and ICU keep converters and tables for the life of the
// process and never free them; a leak check at exit would report those. Our own handles are
// no help to hide here: the library keeps every live handle reachable.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its name, hence the C linkage. Each line is matched
    // against the modules and functions in a leak's stack.
    return "leak:libfbclient.so\n"
           "leak:libEngine12.so\n"
           "leak:libfbintl.so\n"
           "leak:libicuuc.so\n"
           "leak:libicui18n.so\n"
           "leak:__gconv_lookup_cache\n";
}

namespace {

// Starts out zeroed and converts to the pointer the library expects, so it can be passed straight
// to a call.
struct TStatus {
    ISC_STATUS_ARRAY Vector{};
    operator ISC_STATUS*() { return Vector; }
};

// The vector holds an error only when it starts with 1 and a nonzero code follows; a 0 there means
// success, possibly with warnings, which are passed over.
void Check(const TStatus& status, const std::string& what)
{
    if (status.Vector[0] != 1 || status.Vector[1] == 0)
        return;
    std::string message = what + ":";
    const ISC_STATUS* cursor = status.Vector;
    char line[1024];
    // fb_interpret writes one message per call, moves the cursor on and returns 0 at the end, so
    // the text reads "attach x: [first] [second]".
    while (fb_interpret(line, sizeof line, &cursor))
        message += std::string(" [") + line + "]";
    throw std::runtime_error(message);
}

// The descriptor comes from calloc, so it must go back through free, not delete.
struct TFree {
    void operator()(XSQLDA* p) const { std::free(p); }
};
using TSqlda = std::unique_ptr<XSQLDA, TFree>;

// At least one entry is allocated even for no columns, since the structure itself contains one.
// sqln is the room available; sqld, the number in use, is filled in by the library for output and
// by Run for input.
TSqlda AllocateSqlda(short count)
{
    const short n = std::max<short>(count, 1);
    TSqlda sqlda(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n))));
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = n;
    return sqlda;
}

std::string Trim(const std::string& s)
{
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1);
}

// Only s is put in upper case, so the prefix must already be given that way.
bool StartsWithNoCase(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(),
                      [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
}

// The statements of an isql script: "--" comments dropped, "SET TERM" followed, COMMIT left
// out (every statement is committed on its own).
std::vector<std::string> SplitScript(const std::string& script)
{
    std::vector<std::string> statements;
    std::string terminator = ";";
    std::string current;
    std::size_t i = 0;
    while (i < script.size()) {
        // Literals are copied whole and looked at first, so a terminator or "--" inside quotes has
        // no effect. A doubled quote needs no case of its own: 'it''s' is read as 'it' followed
        // directly by 's'. Without a closing quote the rest of the script is taken.
        if (script[i] == '\'') {
            const std::size_t end = script.find('\'', i + 1);
            const std::size_t stop = end == std::string::npos ? script.size() : end + 1;
            current.append(script, i, stop - i);
            i = stop;
        } else if (script.compare(i, 2, "--") == 0) {
            // The line break itself is kept and appended on the next round, so the words before
            // and after a comment do not run together.
            const std::size_t end = script.find('\n', i);
            i = end == std::string::npos ? script.size() : end;
        } else if (script.compare(i, terminator.size(), terminator) == 0) {
            const std::string statement = Trim(current);
            current.clear();
            i += terminator.size();
            // 8 is the length of "SET TERM". In "SET TERM ^ ;" the old terminator ends the
            // statement, leaving "SET TERM ^", so the new one is "^". Later "SET TERM ; ^"
            // switches back the same way.
            if (StartsWithNoCase(statement, "SET TERM"))
                terminator = Trim(statement.substr(8));
            else if (!statement.empty() && !StartsWithNoCase(statement, "COMMIT"))
                statements.push_back(statement);
        } else {
            current += script[i++];
        }
    }
    // The last statement may come without a terminator.
    if (!Trim(current).empty())
        statements.push_back(Trim(current));
    return statements;
}

// Doubles the quotes inside: O'Neil becomes 'O''Neil'.
std::string QuoteLiteral(const std::string& s)
{
    std::string quoted = "'";
    for (char c : s)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

std::string TwoDigits(int v)
{
    const std::string digits = std::to_string(v);
    return digits.size() < 2 ? "0" + digits : digits;
}

// std::tm counts years from 1900 and months from 0: tm_year 117, tm_mon 2 and tm_mday 5 give
// 2017-03-05.
std::string FormatDate(const std::tm& tm)
{
    return std::to_string(tm.tm_year + 1900) + "-" + TwoDigits(tm.tm_mon + 1) + "-" + TwoDigits(tm.tm_mday);
}

// std::tm has no fractions of a second, so they are dropped.
std::string FormatTime(const std::tm& tm)
{
    return TwoDigits(tm.tm_hour) + ":" + TwoDigits(tm.tm_min) + ":" + TwoDigits(tm.tm_sec);
}

// Works on the digits as text, so nothing is rounded. Value -1234 with scale -2 gives -12.34.
// Value 5 with scale -2 is first padded to 005, so that a digit stands before the point, and gives
// 0.05. A positive scale appends zeros: 7 with scale 2 is 700, while 0 stays 0.
std::string FormatScaled(std::int64_t value, short scale)
{
    if (scale >= 0) {
        std::string text = std::to_string(value);
        return value == 0 ? text : text + std::string(static_cast<std::size_t>(scale), '0');
    }
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    const auto places = static_cast<std::size_t>(-scale);
    if (digits.size() <= places)
        digits.insert(0, places - digits.size() + 1, '0');
    digits.insert(digits.size() - places, ".");
    return (negative ? "-" : "") + digits;
}

// to_chars gives the shortest text that reads back as the same number, with a point in any locale.
// It writes no terminating zero, hence the length from result.ptr.
std::string FormatDouble(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Copies the bytes because column buffers are plain char arrays, which need not be aligned for T.
template <typename T>
T Read(const char* data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Relies on Run having given the column an indicator. Text comes back as the bytes of the
// connection's character set, WIN1251, not as UTF-8.
std::optional<std::string> FormatColumn(const XSQLVAR& var)
{
    if (*var.sqlind < 0)
        return std::nullopt;
    const char* data = var.sqldata;
    // The lowest bit of the type only says that the column may be null, so it is masked off.
    switch (var.sqltype & ~1) {
    case SQL_TEXT:
        // A CHAR column keeps its padding blanks: the full declared length is returned.
        return std::string(data, static_cast<std::size_t>(var.sqllen));
    case SQL_VARYING:
        // VARCHAR data starts with its length in two bytes, and the text follows.
        return std::string(data + 2, static_cast<std::size_t>(Read<short>(data)));
    case SQL_SHORT:
        return FormatScaled(Read<ISC_SHORT>(data), var.sqlscale);
    case SQL_LONG:
        return FormatScaled(Read<ISC_LONG>(data), var.sqlscale);
    case SQL_INT64:
        return FormatScaled(Read<ISC_INT64>(data), var.sqlscale);
    case SQL_FLOAT:
        // The float is widened to double before it is formatted, so a FLOAT column holding 27.4
        // reads 27.399999618530273.
        return FormatDouble(Read<float>(data));
    case SQL_DOUBLE:
        return FormatDouble(Read<double>(data));
    case SQL_TIMESTAMP: {
        std::tm tm{};
        isc_decode_timestamp(reinterpret_cast<const ISC_TIMESTAMP*>(data), &tm);
        return FormatDate(tm) + " " + FormatTime(tm);
    }
    case SQL_TYPE_DATE: {
        std::tm tm{};
        isc_decode_sql_date(reinterpret_cast<const ISC_DATE*>(data), &tm);
        return FormatDate(tm);
    }
    case SQL_TYPE_TIME: {
        std::tm tm{};
        isc_decode_sql_time(reinterpret_cast<const ISC_TIME*>(data), &tm);
        return FormatTime(tm);
    }
    case SQL_BOOLEAN:
        return *data ? "TRUE" : "FALSE";
    default:
        throw std::runtime_error("host database helper: column type " + std::to_string(var.sqltype) + " not read");
    }
}

// A statement handle that is freed on every path.
struct TStatement {
    explicit TStatement(isc_db_handle* db)
    {
        TStatus status;
        isc_dsql_allocate_statement(status, db, &Handle);
        Check(status, "allocate statement");
    }
    ~TStatement()
    {
        // Errors are passed over here and in the other destructors of this file, since throwing
        // during unwinding would end the program.
        TStatus status;
        isc_dsql_free_statement(status, &Handle, DSQL_drop);
    }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    isc_stmt_handle Handle = 0;
};

// A transaction that rolls back unless committed.
struct TTransaction {
    explicit TTransaction(isc_db_handle* db)
    {
        // Read committed lets a statement see what other connections have committed so far. With
        // nowait a lock conflict fails at once instead of hanging the test.
        static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                   isc_tpb_nowait};
        TStatus status;
        isc_start_transaction(status, &Handle, 1, db, static_cast<unsigned short>(sizeof tpb), tpb);
        Check(status, "start transaction");
    }
    ~TTransaction()
    {
        // The library sets the handle to 0 when a commit succeeds, and TBatch takes it away; in
        // both cases nothing is left to undo. After a failed commit the handle remains and is
        // rolled back here.
        if (Handle) {
            TStatus status;
            isc_rollback_transaction(status, &Handle);
        }
    }
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void Commit()
    {
        TStatus status;
        isc_commit_transaction(status, &Handle);
        Check(status, "commit");
    }
    isc_tr_handle Handle = 0;
};

} // namespace

// A statement parameter; std::monostate is NULL.
struct THostDatabase::TValue {
    // The alternative held decides which SQL type Run binds. Strings are sent byte for byte, so
    // they must already be in WIN1251.
    std::variant<std::monostate, std::string, int, TDate> Value;
};


std::string ExamplesPath(const std::string& name)
{
    return std::string(DORNESTA_EXAMPLES_DIR) + "/" + name;
}

// Does not connect; the first statement or batch does that through Attach.
THostDatabase::THostDatabase(std::string name, std::string user, std::string password)
    : m_name(std::move(name)), m_user(std::move(user)), m_password(std::move(password))
{
}

// The handles are taken over and zeroed in the source, so its destructor neither rolls back nor
// detaches. Do not move a database while a TBatch is open on it, as the batch keeps a reference to
// the old object.
THostDatabase::THostDatabase(THostDatabase&& other) noexcept
    : m_name(std::move(other.m_name)), m_user(std::move(other.m_user)), m_password(std::move(other.m_password)),
      m_forcedWritesOff(other.m_forcedWritesOff), m_db(std::exchange(other.m_db, 0)),
      m_batchTr(std::exchange(other.m_batchTr, 0))
{
}

THostDatabase::~THostDatabase()
{
    // An open transaction would keep the database from being detached, so it goes first.
    if (m_batchTr) {
        TStatus status;
        isc_rollback_transaction(status, &m_batchTr);
    }
    Detach();
}

// Makes the file, detaches, attaches again through the normal path and runs the schema script. The
// second attach is what brings in the settings of Attach, among them the connection character set
// and the switched-off forced writes.
THostDatabase THostDatabase::Create(const std::string& path, const THostDatabaseOptions& options)
{
    {
        TStatus status;
        isc_db_handle db = 0;
        isc_tr_handle tr = 0;
        const std::string sql = "CREATE DATABASE " + QuoteLiteral(path) + " USER " + QuoteLiteral(options.Owner) +
                                " PAGE_SIZE 8192 DEFAULT CHARACTER SET " + options.CharacterSet;
        // CREATE DATABASE is run with both handles 0, as there is nothing to attach to yet; the
        // library fills in db. The dialect passed here becomes that of the database.
        isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), static_cast<unsigned short>(options.SqlDialect),
                                   nullptr);
        Check(status, sql);
        isc_detach_database(status, &db);
        Check(status, "detach " + path);
    }
    THostDatabase database(path, options.Owner);
    database.m_forcedWritesOff = true; // tests need no fsync per commit
    database.Attach();
    std::ifstream in(ExamplesPath("host-schema.sql"), std::ios::binary);
    std::stringstream script;
    script << in.rdbuf();
    // Each statement is committed before the next, because later ones may use objects that earlier
    // ones define.
    for (const std::string& statement : SplitScript(script.str())) {
        TTransaction tr(&database.m_db);
        TStatus status;
        isc_dsql_execute_immediate(status, &database.m_db, &tr.Handle, 0, statement.c_str(),
                                   static_cast<unsigned short>(options.SqlDialect), nullptr);
        Check(status, statement);
        tr.Commit();
    }
    // The setting is stored in the database file, so later attaches need not ask for it again.
    database.m_forcedWritesOff = false;
    return database;
}

// Does nothing when already attached, so callers can use it freely before any work.
void THostDatabase::Attach()
{
    if (m_db)
        return;
    // The parameter block is a version byte followed by items of tag, one length byte and value:
    // user SYSDBA is its tag, then 6, then the six letters. The single length byte limits each
    // value to 255 bytes.
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    auto add = [&dpb](char item, const std::string& value) {
        dpb += item;
        dpb += static_cast<char>(value.size());
        dpb += value;
    };
    if (!m_user.empty())
        add(isc_dpb_user_name, m_user);
    if (!m_password.empty())
        add(isc_dpb_password, m_password);
    // Makes the server convert text to and from WIN1251 for this connection, whatever the
    // database's own character set.
    add(isc_dpb_lc_ctype, "WIN1251");
    if (m_forcedWritesOff)
        add(isc_dpb_force_write, std::string(1, '\0'));
    TStatus status;
    // A name length of 0 tells the library that the name ends with a zero byte.
    isc_attach_database(status, 0, m_name.c_str(), &m_db, static_cast<short>(dpb.size()), dpb.data());
    Check(status, "attach " + m_name);
}

void THostDatabase::Detach()
{
    if (!m_db)
        return;
    // Work in an open batch is lost here; its TBatch then finds the handle 0 and has nothing left
    // to roll back.
    if (m_batchTr) {
        TStatus status;
        isc_rollback_transaction(status, &m_batchTr);
        m_batchTr = 0;
    }
    TStatus status;
    isc_detach_database(status, &m_db);
    // Cleared even if detaching failed, so the next Attach opens a new connection.
    m_db = 0;
}

std::vector<THostRow> THostDatabase::Run(const std::string& sql, const std::vector<TValue>& params)
{
    Attach();
    std::optional<TTransaction> own;
    // tr points either at the open batch's transaction, which Run leaves open, or at one of its
    // own, which is committed at the end and rolled back if anything throws before that.
    isc_tr_handle* tr = &m_batchTr;
    if (!m_batchTr) {
        own.emplace(&m_db);
        tr = &own->Handle;
    }

    TStatement statement(&m_db);
    TStatus status;
    // The number of columns is known only after preparing. With room for one, a statement of five
    // columns sets sqld to 5 and is described again into a descriptor of that size.
    TSqlda out = AllocateSqlda(1);
    isc_dsql_prepare(status, tr, &statement.Handle, 0, sql.c_str(), SQL_DIALECT_V6, out.get());
    Check(status, sql);
    if (out->sqld > out->sqln) {
        out = AllocateSqlda(out->sqld);
        isc_dsql_describe(status, &statement.Handle, SQLDA_VERSION1, out.get());
        Check(status, sql);
    }

    // Inputs: text as WIN1251, integers, and dates as timestamps at midnight.
    TSqlda in = AllocateSqlda(static_cast<short>(params.size()));
    in->sqld = static_cast<short>(params.size());
    // Sized in advance and never resized, because the descriptor keeps pointers into these vectors
    // until the statement has run.
    std::vector<ISC_TIMESTAMP> stamps(params.size());
    std::vector<ISC_LONG> longs(params.size());
    std::vector<short> inputNulls(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        XSQLVAR& var = in->sqlvar[i];
        var.sqlind = &inputNulls[i];
        var.sqlscale = 0;
        var.sqlsubtype = 0;
        // Text is not copied: the descriptor points into params, which outlives the call. Adding 1
        // to a type marks it as nullable, so that the indicator is read.
        if (const auto* text = std::get_if<std::string>(&params[i].Value)) {
            var.sqltype = SQL_TEXT + 1;
            var.sqllen = static_cast<short>(text->size());
            var.sqlsubtype = 52;
            var.sqldata = const_cast<char*>(text->data());
        } else if (const auto* number = std::get_if<int>(&params[i].Value)) {
            longs[i] = *number;
            var.sqltype = SQL_LONG + 1;
            var.sqllen = sizeof(ISC_LONG);
            var.sqldata = reinterpret_cast<char*>(&longs[i]);
        } else if (const auto* date = std::get_if<TDate>(&params[i].Value)) {
            // The time fields stay 0, which gives midnight. For 15 March 2017 tm_year is 117 and
            // tm_mon is 2.
            std::tm tm{};
            tm.tm_year = date->Year - 1900;
            tm.tm_mon = date->Month - 1;
            tm.tm_mday = date->Day;
            isc_encode_timestamp(&tm, &stamps[i]);
            var.sqltype = SQL_TIMESTAMP + 1;
            var.sqllen = sizeof(ISC_TIMESTAMP);
            var.sqldata = reinterpret_cast<char*>(&stamps[i]);
        } else {
            // A negative indicator means NULL. The data pointer is still set to valid memory,
            // though the length is 0.
            inputNulls[i] = -1;
            var.sqltype = SQL_TEXT + 1;
            var.sqllen = 0;
            var.sqldata = reinterpret_cast<char*>(&longs[i]);
        }
    }

    std::vector<std::vector<char>> buffers(static_cast<std::size_t>(out->sqld));
    std::vector<short> nulls(static_cast<std::size_t>(out->sqld), 0);
    for (short i = 0; i < out->sqld; ++i) {
        XSQLVAR& var = out->sqlvar[i];
        // Marking each column as nullable gives it an indicator that FormatColumn can read.
        var.sqltype = static_cast<short>(var.sqltype | 1);
        // The 2 extra bytes hold the length in front of VARCHAR data, which sqllen leaves out: a
        // VARCHAR of 20 bytes needs 22.
        buffers[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(var.sqllen) + 2, 0);
        var.sqldata = buffers[static_cast<std::size_t>(i)].data();
        var.sqlind = &nulls[static_cast<std::size_t>(i)];
    }
    // Keys are the column aliases as the server reports them, in upper case unless quoted in the
    // SQL. If two columns share an alias, the later one wins.
    auto readRow = [&out] {
        THostRow row;
        for (short i = 0; i < out->sqld; ++i)
            row[std::string(out->sqlvar[i].aliasname, static_cast<std::size_t>(out->sqlvar[i].aliasname_length))] =
                FormatColumn(out->sqlvar[i]);
        return row;
    };

    const char typeItem[] = {isc_info_sql_stmt_type};
    char typeBuffer[16] = {};
    isc_dsql_sql_info(status, &statement.Handle, sizeof typeItem, typeItem, sizeof typeBuffer, typeBuffer);
    Check(status, sql);
    // The reply is one item byte, a length in two bytes and then the value, low byte first; so the
    // length is read at offset 1 and the type at offset 3.
    const long type = isc_vax_integer(typeBuffer + 3, static_cast<short>(isc_vax_integer(typeBuffer + 1, 2)));

    std::vector<THostRow> rows;
    XSQLDA* input = params.empty() ? nullptr : in.get();
    // A select opens a cursor and is fetched row by row. Other statements, such as INSERT with
    // RETURNING, give at most one row, which execute2 writes straight into the output descriptor.
    if (type == isc_info_sql_stmt_select) {
        isc_dsql_execute(status, tr, &statement.Handle, SQLDA_VERSION1, input);
        Check(status, sql);
        ISC_STATUS fetched;
        while ((fetched = isc_dsql_fetch(status, &statement.Handle, SQLDA_VERSION1, out.get())) == 0)
            rows.push_back(readRow());
        // Fetch returns 100 after the last row; other nonzero values are errors.
        if (fetched != 100)
            Check(status, sql);
    } else {
        isc_dsql_execute2(status, tr, &statement.Handle, SQLDA_VERSION1, input, out->sqld > 0 ? out.get() : nullptr);
        Check(status, sql);
        if (out->sqld > 0)
            rows.push_back(readRow());
    }
    // Comes after the rows are read, because a commit closes the cursor.
    if (own)
        own->Commit();
    return rows;
}

// Appends the clause to the text, so sql must be an INSERT without a RETURNING or a terminator of
// its own. A missing row or a null ID throws instead of giving a false number.
int THostDatabase::InsertReturningId(const std::string& sql, const std::vector<TValue>& params)
{
    const auto rows = Run(sql + " RETURNING ID", params);
    return std::stoi(rows.at(0).at("ID").value());
}

int THostDatabase::AddDoctor(const std::string& uin)
{
    return InsertReturningId("INSERT INTO DOCTOR (UIN) VALUES (?)", {{uin}});
}

int THostDatabase::AddPatient(const std::string& egn, const std::string& healthInsuranceNumber,
                              const std::string& ehicNo)
{
    // Empty text is stored as NULL, so a patient can be given with only some of the identifiers.
    const auto textOrNull = [](const std::string& text) { return text.empty() ? TValue{std::monostate{}} : TValue{text}; };
    return InsertReturningId("INSERT INTO PACIENT (EGN, HEALTH_INSURANCE_NUMBER, EHIC_NO) VALUES (?, ?, ?)",
                             {textOrNull(egn), textOrNull(healthInsuranceNumber), textOrNull(ehicNo)});
}

// The two ids are the values returned by AddDoctor and AddPatient; the date is stored with time
// 00:00:00.
int THostDatabase::AddSheet(const std::string& ambListN, const TDate& startDate, int doctorId, int patientId)
{
    return InsertReturningId("INSERT INTO PREGLED (AMB_LISTN, START_DATE, DOCTOR_ID, PACIENT_ID) VALUES (?, ?, ?, ?)",
                             {{ambListN}, {startDate}, {doctorId}, {patientId}});
}

void THostDatabase::Execute(const std::string& sql)
{
    Run(sql, {});
}

std::vector<THostRow> THostDatabase::Select(const std::string& sql)
{
    return Run(sql, {});
}

// A table name cannot be a statement parameter, so it is put into the text as it stands. The alias
// N is the key under which the count is read back.
int THostDatabase::CountRows(const std::string& table)
{
    return std::stoi(Select("SELECT COUNT(*) AS N FROM " + table).at(0).at("N").value());
}

std::vector<THostRow> THostDatabase::CardRows()
{
    // Sorted by ID because SQL promises no order of its own, and tests can then rely on positions.
    return Select("SELECT * FROM KARTA_PROFILAKTIKA2017 ORDER BY ID");
}

THostRow THostDatabase::CardRow(int id)
{
    const auto rows = Run("SELECT * FROM KARTA_PROFILAKTIKA2017 WHERE ID = ?", {{id}});
    if (rows.empty())
        throw std::runtime_error("no KARTA_PROFILAKTIKA2017 row with ID " + std::to_string(id));
    return rows.front();
}

// Opens a transaction and moves its handle into the database object, where Run picks it up. The
// exchange leaves 0 in tr, so its destructor does not roll back. Only one batch can be open at a
// time, and the database must outlive it.
THostDatabase::TBatch::TBatch(THostDatabase& database) : m_database(database)
{
    if (m_database.m_batchTr)
        throw std::logic_error("a batch is open already");
    m_database.Attach();
    TTransaction tr(&m_database.m_db);
    m_database.m_batchTr = std::exchange(tr.Handle, 0);
}

// Undoes the statements of a batch that was not committed, also when an exception leaves the test
// early.
THostDatabase::TBatch::~TBatch()
{
    if (m_database.m_batchTr) {
        TStatus status;
        isc_rollback_transaction(status, &m_database.m_batchTr);
        m_database.m_batchTr = 0;
    }
}

void THostDatabase::TBatch::Commit()
{
    TStatus status;
    isc_commit_transaction(status, &m_database.m_batchTr);
    // On failure this throws before the handle is cleared, so the destructor can still roll the
    // transaction back. After success, statements commit on their own again.
    Check(status, "commit");
    m_database.m_batchTr = 0;
}
