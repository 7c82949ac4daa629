#pragma once

#include "Dialogs.h"
#include "FileUtils.h"
#include "IBDatabase.h"
#include "Logger.h"

#include <memory>
#include <string>
#include <vector>

// The program's one link to the host database: the connection, the run's transaction, the
// three lookups and the card insert, and the log writer.
class Tdm {
public:
    // Creates the components in their order (dbMain first: loading the client library may
    // raise EIBClientError or EOSError, and then no Tdm exists), then runs DataModuleCreate.
    // A failure of DataModuleCreate is shown through dialogs.ShowException, and the module
    // goes on without a log writer.
    explicit Tdm(IDialogs& dialogs, std::string logFileName = ChangeFileExt(ProgramFilePath(), ".log"));
    // Shutdown, unless it has run.
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    // The end of the program: DataModuleDestroy, then the statements (each closed; closing
    // the last one commits), the transaction (committed when still active) and the connection
    // (detached). A failure of DataModuleDestroy, of a closing or of the final commit is shown
    // through ShowException; after a failed commit the transaction is rolled back. A failed
    // detach loses nothing and is not shown. Returns false when any of it failed. Runs once.
    bool Shutdown();

    // Creates logMain, which writes the start line; raises EInOutError when it cannot.
    void DataModuleCreate();
    // Frees logMain, which writes the end line; raises EInOutError when that fails (the
    // writer is gone either way).
    void DataModuleDestroy();
    // Appends one line through logMain; does nothing when there is no log writer; raises EInOutError.
    void LogEntry(const std::string& text);

    std::unique_ptr<TLogger> logMain;
    // The login settings. The password has no built-in value; when it is empty none is sent,
    // so the embedded engine (which needs none) or the client library's own means apply.
    std::string UserName = "ZENALIT";
    std::string Password;

    // Declared in their order of creation, so that C++ destroys them in the reverse order.
    TIBDatabase dbMain;
    TIBTransaction traMain;
    TIBQuery qryGeneric;
    TIBQuery qryPatient;
    TIBQuery qryAmbList;
    TIBQuery qryDoctor;

private:
    IDialogs& m_dialogs;
    std::string m_logFileName;
    bool m_shutDown = false;
};

// The statements' lines and qryGeneric's parameter names, as the module sets them.
const std::vector<std::string>& DoctorLookupLines();
const std::vector<std::string>& PatientLookupLines();
const std::vector<std::string>& SheetLookupLines();
const std::vector<std::string>& CardInsertLines();
const std::vector<std::string>& CardInsertParamNames();
