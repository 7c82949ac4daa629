#pragma once

#include "DateUtils.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// One row read back: column name (as the server names it, upper case) -> the value as text,
// std::nullopt for NULL. Text is code page 1251 whatever the column's character set (the
// helper's connection asks for WIN1251), CHAR padding kept; integers and NUMERIC as written
// in SQL ("-1", "36.60"); DOUBLE PRECISION in its shortest exact form ("36.6", "7");
// DATE "yyyy-mm-dd"; TIMESTAMP "yyyy-mm-dd hh:nn:ss".
using THostRow = std::map<std::string, std::optional<std::string>>;

struct THostDatabaseOptions {
    std::string CharacterSet = "WIN1251"; // the database's default character set
    std::string Owner = "ZENALIT";        // the user who makes the database and its tables
    int SqlDialect = 3;
};

// A host database for tests: the tables of examples/host-schema.sql, reached through the
// client library directly (not through the components under test). Texts are code page 1251.
// Every call commits its own work, unless a TBatch is open. Failures throw std::runtime_error
// with the server's text and the statement.
//
// The embedded engine and a server must never hold one file at the same time: Detach() before
// a server opens a file made here, and stop the server before attaching by path again.
class THostDatabase {
public:
    // Makes a new database file at path (which must not exist yet) through the embedded
    // engine, with forced writes off, and the host tables; stays attached as the owner.
    static THostDatabase Create(const std::string& path, const THostDatabaseOptions& options = {});
    // Attaches on first use to name, a path (embedded) or host:path (a server), as user.
    explicit THostDatabase(std::string name, std::string user = "ZENALIT", std::string password = {});
    ~THostDatabase();
    THostDatabase(THostDatabase&& other) noexcept;
    THostDatabase& operator=(THostDatabase&&) = delete;
    THostDatabase(const THostDatabase&) = delete;
    THostDatabase& operator=(const THostDatabase&) = delete;

    const std::string& Name() const noexcept { return m_name; }
    // Ends the attachment; the next call attaches again.
    void Detach();

    // New rows; each returns the ID that the table's trigger gave it. An empty patient
    // identifier is stored as NULL.
    int AddDoctor(const std::string& uin);
    int AddPatient(const std::string& egn, const std::string& healthInsuranceNumber = {},
                   const std::string& ehicNo = {});
    int AddSheet(const std::string& ambListN, const TDate& startDate, int doctorId, int patientId);

    // Any statement without parameters, for example DDL.
    void Execute(const std::string& sql);
    // The rows of a select, in the order the server gives them.
    std::vector<THostRow> Select(const std::string& sql);
    // The number of committed rows of a table (rows of open transactions are not seen).
    int CountRows(const std::string& table);
    // KARTA_PROFILAKTIKA2017, ordered by ID; and the one row of that ID (runtime_error if none).
    std::vector<THostRow> CardRows();
    THostRow CardRow(int id);

    // The calls made while a batch is open share its transaction: for seeding many rows at
    // once, or for holding a row uncommitted while the code under test runs. The batch rolls
    // back unless Commit() was called.
    class TBatch {
    public:
        explicit TBatch(THostDatabase& database);
        ~TBatch();
        TBatch(const TBatch&) = delete;
        TBatch& operator=(const TBatch&) = delete;
        void Commit();

    private:
        THostDatabase& m_database;
    };

private:
    struct TValue;
    void Attach();
    std::vector<THostRow> Run(const std::string& sql, const std::vector<TValue>& params);
    int InsertReturningId(const std::string& sql, const std::vector<TValue>& params);

    std::string m_name;
    std::string m_user;
    std::string m_password;
    bool m_forcedWritesOff = false;
    unsigned int m_db = 0;      // isc_db_handle
    unsigned int m_batchTr = 0; // isc_tr_handle of an open TBatch
};

// The folder of examples/, where host-schema.sql lives.
std::string ExamplesPath(const std::string& name);
