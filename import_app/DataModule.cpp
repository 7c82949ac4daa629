/*
 * Builds the SQL of an import and manages the connection, transaction and log it uses. One column
 * table yields both the insert's text and its parameter names, so the two stay in step. The
 * constructor gives each statement its lines and prepares the login and transaction settings;
 * attaching is left to the opening of a database. The four queries share one transaction, so
 * Shutdown closes them first, then ends the transaction and detaches last.
 */
#include "DataModule.h"

#include "Exception.h"

#include <utility>

namespace {

// The card insert's columns in statement order, each with the name its parameter is declared
// under (the host's insert was written with these spellings; matching ignores letter case).
struct TCardColumn {
    const char* Column;
    // May differ from Column only in letter case, because the placeholder in the statement is made
    // from Column while values are bound by this name.
    const char* Param;
};

// A column added here also needs a value set under its Param name in FillCardRow. The order here
// fixes the statement, not the order in which values are read.
constexpr TCardColumn kCardColumns[] = {
    {"PREGLED_ID", "pregled_id"},
    {"ISSUE_DATE", "issue_date"},
    {"CIGARETESCOUNT71", "CIGARETESCOUNT71"},
    {"SEDENTARYLIFE02", "sedentarylife02"},
    {"PROLONGEDHRT04", "prolongedhrt04"},
    {"MENARCHE07", "MENARCHE07"},
    {"PREGNANCY08", "PREGNANCY08"},
    {"TYPE2DIABETES09", "type2diabetes09"},
    {"PREDIABETIC10", "prediabetic10"},
    {"DYSLIPIDAEMIA11", "dyslipidaemia11"},
    {"IMMUNOSUPPRESSED15", "immunosuppressed15"},
    {"WOMENCANCERS18", "womencancers18"},
    {"BENIGNMAMMARY19", "benignmammary19"},
    {"COLORECTALCARCINOMA21", "colorectalcarcinoma21"},
    {"CELIACDISEASE25", "celiacdisease25"},
    {"DYNAMISMPSA28", "dynamismpsa28"},
    {"ADENOMA61", "ADENOMA61"},
    {"POLYP62", "POLYP62"},
    {"CROHN63", "CROHN63"},
    {"COLITIS64", "COLITIS64"},
    {"TYPE1DIABETES65", "TYPE1DIABETES65"},
    {"FRUITSVEGETABLES66", "FRUITSVEGETABLES66"},
    {"ANTIHIPERTENZIVNI67", "ANTIHIPERTENZIVNI67"},
    {"PREGNANCYCHILDBIRTH68", "PREGNANCYCHILDBIRTH68"},
    {"HPVVAKSINA69", "HPVVAKSINA69"},
    {"ILLNESSIBS_MSB29", "illnessibs_msb29"},
    {"DIABETESRELATIVES31", "diabetesrelatives31"},
    {"NEOCERVIX32", "neocervix32"},
    {"RELATIVESBREAST33", "relativesbreast33"},
    {"NEOREKTOSIGMOIDE35", "neorektosigmoide35"},
    {"PROSTATECARCINOMA38", "prostatecarcinoma38"},
    {"DIABETESRELATIVESSECOND70", "DIABETESRELATIVESSECOND70"},
    {"BDHEIGHT39", "bdheight39"},
    {"BDWEIGHT40", "bdweight40"},
    {"BDITM41", "bditm41"},
    {"BDSYSTOLNO42", "bdsystolno42"},
    {"BDDIASTOLNO43", "bddiastolno43"},
    {"BDGIRTWAIST44", "bdgirtwaist44"},
    {"MDILDL45", "mdildl45"},
    {"MDITH46", "mdith46"},
    {"MDITG47", "mditg47"},
    {"MDIGLUCOSE48", "mdiglucose48"},
    {"MDIPSA49", "mdipsa49"},
    {"MDIHDL50", "mdihdl50"},
    {"NOMER", "nomer"},
    {"IS_PRINTED", "is_printed"},
    {"SCORE", "score"},
    {"ISFULL", "isfull"},
    {"FINDRISK", "FINDRISK"},
    {"MDINONHDL73", "MDINONHDL73"},
};

std::vector<std::string> MakeCardInsertLines()
{
    std::vector<std::string> lines = {"INSERT INTO KARTA_PROFILAKTIKA2017", "("};
    const std::size_t count = std::size(kCardColumns);
    // The comma is left off where i + 1 equals count: the first line is "PREGLED_ID," and the last
    // "MDINONHDL73".
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(std::string(kCardColumns[i].Column) + (i + 1 < count ? "," : ""));
    lines.insert(lines.end(), {")", "values", "("});
    // Walks the same table in the same order, so the n-th placeholder belongs to the n-th column:
    // ":PREGLED_ID," comes first.
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(":" + std::string(kCardColumns[i].Column) + (i + 1 < count ? "," : ""));
    lines.push_back(")");
    return lines;
}

} // namespace

const std::vector<std::string>& DoctorLookupLines()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> lines = {"select ID from doctor where UIN= :PARAM1"};
    return lines;
}

const std::vector<std::string>& PatientLookupLines()
{
    // One matching condition is enough. The import puts the card's EGN, or its PersID_No when that
    // is empty, in PARAM1, LNCH in PARAM2, SS_No in PARAM3 and EHIC_No in PARAM4; PARAM3 stands in
    // two conditions.
    static const std::vector<std::string> lines = {
        "select ID from PACIENT where ", "(EGN= :PARAM1) ",     "or", "(EGN= :PARAM2) ", "or ",
        "(HEALTH_INSURANCE_NUMBER= :PARAM3)", "or", "(EHIC_NO= :PARAM3)", "or", "(EHIC_NO= :PARAM4) ",
    };
    return lines;
}

const std::vector<std::string>& SheetLookupLines()
{
    // The parentheses are needed because "and" binds tighter than "or": without them a row with
    // the right PACIENT_ID would match whatever its number and date.
    static const std::vector<std::string> lines = {
        "select ID from Pregled where ", "(AMB_LISTN= :PARAM1)", "and", "(START_DATE = :PARAM2)", "and",
        "(",                             "DOCTOR_ID= :PARAM3",   "or",  "PACIENT_ID= :PARAM4",    ")",
    };
    return lines;
}

const std::vector<std::string>& CardInsertLines()
{
    static const std::vector<std::string> lines = MakeCardInsertLines();
    return lines;
}

const std::vector<std::string>& CardInsertParamNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const TCardColumn& column : kCardColumns)
            result.emplace_back(column.Param);
        return result;
    }();
    return names;
}

// The queries take references to dbMain and traMain, so both must be declared before them in the
// class.
Tdm::Tdm(IDialogs& dialogs, std::string logFileName)
    : traMain(dbMain), qryGeneric(dbMain, traMain), qryPatient(dbMain, traMain), qryAmbList(dbMain, traMain),
      qryDoctor(dbMain, traMain), m_dialogs(dialogs), m_logFileName(std::move(logFileName))
{
    dbMain.SetSQLDialect(3);
    // The login goes in at every attach, so a setting changed meanwhile is the one used.
    dbMain.BeforeConnect = [this] { dbMain.Params = {"user_name=" + UserName, "password=" + Password}; };

    // Reads see the latest committed version of a row even while another transaction is changing
    // it, and a lock conflict fails at once instead of waiting.
    traMain.Params = {"read_committed", "rec_version", "nowait"};
    // Closing the last open query commits, so a Close can fail with a commit's error.
    traMain.AutoStopAction = TAutoStopAction::saCommit;
    traMain.DefaultAction = TTransactionAction::TACommit;

    qryGeneric.SetSQL(CardInsertLines());
    qryGeneric.DeclareParams(CardInsertParamNames());
    qryPatient.SetSQL(PatientLookupLines());
    qryAmbList.SetSQL(SheetLookupLines());
    qryDoctor.SetSQL(DoctorLookupLines());

    // Caught here because an exception leaving the constructor would leave no Tdm at all; logMain
    // stays null instead.
    try {
        DataModuleCreate();
    } catch (const Exception& e) {
        m_dialogs.ShowException(e);
    }
}

Tdm::~Tdm()
{
    Shutdown();
}

bool Tdm::Shutdown()
{
    // A repeated call answers true whatever the first one returned, so only the first result tells
    // of a failure.
    if (m_shutDown)
        return true;
    // Set before the work, so that a call made while a failure is being shown does not start it
    // over.
    m_shutDown = true;
    bool clean = true;
    try {
        DataModuleDestroy();
    } catch (const Exception& e) {
        m_dialogs.ShowException(e);
        clean = false;
    }
    // The components would end all this by themselves, but silently: the rows of the last
    // run must not be lost without a word, so every failure is shown before the rollback.
    try {
        // The first failing Close skips the remaining ones and the commit; the handler then rolls
        // back whatever is still active.
        qryDoctor.Close();
        qryAmbList.Close();
        qryPatient.Close();
        qryGeneric.Close();
        if (traMain.Active())
            traMain.Commit();
    } catch (const Exception& e) {
        m_dialogs.ShowException(e);
        clean = false;
        try {
            if (traMain.Active())
                traMain.Rollback();
        } catch (const Exception&) {
            // Detaching below ends the transaction on the server; nothing else can be done.
        }
    }
    try {
        dbMain.Close();
    } catch (const Exception&) {
        // Every transaction has ended above, so a failed detach loses nothing; the handle is
        // dropped all the same.
        dbMain.ForceClose();
        clean = false;
    }
    return clean;
}

void Tdm::DataModuleCreate()
{
    logMain = std::make_unique<TLogger>(m_logFileName);
}

void Tdm::DataModuleDestroy()
{
    FreeLogger(logMain);
}

void Tdm::LogEntry(const std::string& text)
{
    // Null when the log could not be created.
    if (logMain)
        logMain->LogEntry(text);
}
