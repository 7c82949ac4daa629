#include "ImportRun.h"

#include "CardRow.h"
#include "CardValueConversions.h"
#include "CodePage.h"
#include "DataModule.h"
#include "DatabaseOpening.h"
#include "Dialogs.h"
#include "Exception.h"
#include "IBErrors.h"
#include "Karta_profilaktika_2017.h"
#include "XMLDoc.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <vector>

namespace {

// The ninth letter of "Невалиднa" is a Latin "a" in both texts; it is spelled out so that no
// editor can turn it into the Cyrillic one.
const std::string kInvalid = "Невалидн" + std::string("\x61");

// Binds the card row's values to the card insert's parameters, each by its name. A name is
// looked up once; later cards find its position by the place of the value in the fill order,
// which is the same for every card, and a name met at another place is looked up again.
class TInsertParams : public ICardRowParams {
public:
    explicit TInsertParams(TIBQuery& q) : m_q(q) {}
    // The next card's values start at the first place again.
    void Restart() noexcept { m_place = 0; }

    void SetInteger(const char* name, std::int32_t v) override { Param(name).SetAsInteger(v); }
    void SetSmallInt(const char* name, std::int16_t v) override { Param(name).SetAsSmallInt(v); }
    void SetDouble(const char* name, double v) override { Param(name).SetAsDouble(v); }
    void SetText(const char* name, const std::string& v) override { Param(name).SetAsString(v); }
    void SetDate(const char* name, const TDate& v) override { Param(name).SetAsDateTime(v); }

private:
    struct TPlace {
        const char* name;
        std::size_t index;
    };

    TParam& Param(const char* name)
    {
        const std::size_t place = m_place++;
        if (place < m_places.size() &&
            (m_places[place].name == name || std::strcmp(m_places[place].name, name) == 0))
            return m_q.ParamAt(m_places[place].index);
        const std::size_t index = m_q.ParamIndex(name);
        m_places.resize(std::max(m_places.size(), place + 1));
        m_places[place] = {name, index};
        return m_q.ParamAt(index);
    }

    TIBQuery& m_q;
    std::vector<TPlace> m_places;
    std::size_t m_place = 0;
};

// Fills the card insert's parameters from the card and the sheet lookup's current row, and
// executes it once.
void InsertCardRowWith(Tdm& dm, IXMLInquiryCard& card, TInsertParams& params)
{
    params.Restart();
    FillCardRow(card, dm.qryAmbList.FirstColumnAsInteger(), params);
    dm.qryGeneric.ExecSQL();
}

// The run's state and its steps; one object per click.
class TImportRun {
public:
    TImportRun(Tdm& dm, IDialogs& dialogs, IScreenCursor& cursor, TXMLDocument& document,
               const std::u16string& xmlFileText, const std::u16string& gdbFileText)
        : m_dm(dm), m_dialogs(dialogs), m_cursor(cursor), m_document(document), m_xmlFileText(xmlFileText),
          m_gdbFileText(gdbFileText)
    {
    }

    void Run()
    {
        // However the run ends, an attachment that a lost connection left behind is dropped,
        // so that the next press attaches anew instead of failing on it for ever.
        struct TDropLostConnection {
            TImportRun& run;
            ~TDropLostConnection()
            {
                if (run.m_connectionLost)
                    run.m_dm.dbMain.ForceClose();
            }
        } dropLostConnection{*this};

        if (!OpenDatabase())
            return;
        try {
            if (!WalkCards())
                return; // a not-found exit has reported and closed everything
        } catch (const Exception& e) {
            GeneralHandler(e.ClassName(), e.Message(), &e);
        } catch (const std::exception& e) {
            GeneralHandler("Exception", Utf8ToAnsi(e.what()), nullptr);
        }
        // The count below must only claim rows that are in the database.
        CommitRun();
        const std::string countText = Utf8ToAnsi("Импортирани ПК: ") + std::to_string(m_count);
        m_dm.LogEntry(countText);
        m_dialogs.ShowInformation(countText);
    }

private:
    bool OpenDatabase()
    {
        try {
            GDBOpenDatabase(m_dm, m_cursor, m_saved, WideToUtf8(m_gdbFileText));
            return true;
        } catch (const Exception& e) {
            // What failed is not reported: the operator learns only that the database is no good.
            Note(e);
        } catch (...) {
        }
        m_dm.LogEntry(WideToAnsi(m_gdbFileText) + InvalidDatabaseLogText());
        m_dialogs.ShowError(InvalidDatabaseDialogText());
        return false;
    }

    void Note(const Exception& e) noexcept { m_connectionLost = m_connectionLost || ConnectionLost(e); }

    // False when a not-found exit ended the run.
    bool WalkCards()
    {
        m_document.LoadFromFile(WideToUtf8(m_xmlFileText));
        const std::shared_ptr<IXMLPractice> practice = GetPractice(m_document);
        const int doctorCount = practice->Get_Doctor()->GetCount();
        for (int d = 0; d < doctorCount; ++d) {
            const std::shared_ptr<IXMLDoctor> doctor = practice->Get_Doctor()->get_item(d);
            TIBQuery& qryDoctor = m_dm.qryDoctor;
            qryDoctor.Close();
            qryDoctor.ParamByName("PARAM1").SetAsString(WideToAnsi(doctor->Get_UIN()));
            qryDoctor.Open();
            if (qryDoctor.RecordCount() == 0) {
                NotFound({&m_dm.qryDoctor}, u";Ненамерен лекар;" + doctor->Get_UIN(),
                         u"Ненамерен лекар!\r" + doctor->Get_UIN());
                return false;
            }
            const int cardCount = doctor->Get_InquiryCard()->GetCount();
            for (int c = 0; c < cardCount; ++c) {
                const std::shared_ptr<IXMLInquiryCard> card = doctor->Get_InquiryCard()->get_item(c);
                if (!ImportCard(*card))
                    return false;
            }
        }
        return true;
    }

    bool ImportCard(IXMLInquiryCard& card)
    {
        TIBQuery& qryPatient = m_dm.qryPatient;
        qryPatient.Close();
        if (card.Get_Patient()->Get_EGN().empty())
            qryPatient.ParamByName("PARAM1").SetAsString(WideToAnsi(card.Get_Patient()->Get_PersID_No()));
        else
            qryPatient.ParamByName("PARAM1").SetAsString(WideToAnsi(card.Get_Patient()->Get_EGN()));
        qryPatient.ParamByName("PARAM2").SetAsString(WideToAnsi(card.Get_Patient()->Get_LNCH()));
        qryPatient.ParamByName("PARAM3").SetAsString(WideToAnsi(card.Get_Patient()->Get_SS_No()));
        qryPatient.ParamByName("PARAM4").SetAsString(WideToAnsi(card.Get_Patient()->Get_EHIC_No()));
        qryPatient.Open();
        if (qryPatient.RecordCount() == 0) {
            const auto patient = card.Get_Patient();
            NotFound({&m_dm.qryPatient, &m_dm.qryDoctor},
                     u";Ненамерен пациент;" + patient->Get_EGN() + u"/" + patient->Get_LNCH() + u"/" +
                         patient->Get_SS_No() + u"/" + patient->Get_EHIC_No(),
                     u"Ненамерен пациент!\r" + patient->Get_EGN() + patient->Get_LNCH() + patient->Get_SS_No());
            return false;
        }

        TIBQuery& qryAmbList = m_dm.qryAmbList;
        qryAmbList.Close();
        qryAmbList.ParamByName("PARAM1").SetAsString(WideToAnsi(card.Get_NumberAmbulSheet()));
        qryAmbList.ParamByName("PARAM2").SetAsDateTime(HandMadeDate(WideToAnsi(card.Get_DateAmbulSheet())));
        qryAmbList.ParamByName("PARAM3").SetAsInteger(m_dm.qryDoctor.FirstColumnAsInteger());
        qryAmbList.ParamByName("PARAM4").SetAsInteger(qryPatient.FirstColumnAsInteger());
        qryAmbList.Open();
        if (qryAmbList.RecordCount() == 0) {
            const std::u16string sheet = card.Get_NumberAmbulSheet() + u"/" + card.Get_DateAmbulSheet();
            NotFound({&m_dm.qryAmbList, &m_dm.qryPatient, &m_dm.qryDoctor}, u";Ненамерен амб. лист;" + sheet,
                     u"Ненамерен амб. лист!\r" + sheet);
            return false;
        }

        InsertCardRowWith(m_dm, card, m_insertParams);
        ++m_count;
        m_dm.LogEntry(WideToAnsi(card.Get_NumberAmbulSheet() + u"/" + card.Get_DateAmbulSheet()));
        return true;
    }

    // Closing the last open lookup commits the run's rows; GDBCloseDatabase commits whatever
    // is still open and closes the connection before the exit is logged and shown. When the
    // rows could not be committed, they are rolled back and the count that follows says 0.
    void NotFound(std::initializer_list<TIBQuery*> lookups, const std::u16string& logText,
                  const std::u16string& dialogText)
    {
        try {
            for (TIBQuery* q : lookups)
                q->Close();
            GDBCloseDatabase(m_dm, m_cursor, m_saved);
        } catch (const Exception&) {
            if (m_dm.traMain.Active())
                RollBackRun();
            throw;
        }
        m_dm.LogEntry(WideToAnsi(m_xmlFileText + logText));
        m_dialogs.ShowError(WideToAnsi(dialogText));
    }

    // The general handler. When its own log line or box fails, the run is left at once; the
    // rows before the failure are still committed first (or, should that fail too, kept
    // active for the next opening or the program's end to commit).
    void GeneralHandler(const std::string& className, const std::string& message, const Exception* e)
    {
        if (e)
            Note(*e);
        try {
            ReportFailure(className, message);
        } catch (...) {
            try {
                if (m_dm.traMain.Active())
                    m_dm.traMain.Commit();
            } catch (const Exception& commitFailure) {
                Note(commitFailure);
            }
            throw;
        }
    }

    // Commits the run's rows before the count claims them. A failed commit is reported as the
    // general handler reports, and the rows are rolled back: the count then says 0.
    void CommitRun()
    {
        if (!m_dm.traMain.Active())
            return;
        try {
            m_dm.traMain.Commit();
        } catch (const Exception& e) {
            Note(e);
            RollBackRun();
            ReportFailure(e.ClassName(), e.Message());
        }
    }

    // After a failed commit: nothing of the run is saved. A transaction that will not even
    // roll back is dropped with its attachment, so no row the count no longer claims can
    // land later.
    void RollBackRun() noexcept
    {
        m_count = 0;
        try {
            m_dm.traMain.Rollback();
        } catch (const Exception&) {
            m_dm.dbMain.ForceClose();
        }
    }

    void ReportFailure(const std::string& className, const std::string& message)
    {
        m_dialogs.ShowMessage("Exception class name = " + className);
        m_dialogs.ShowMessage("Exception message = " + message);
        m_dm.LogEntry(Utf8ToAnsi("Невалиден файл!") + WideToAnsi(m_xmlFileText) + className + message);
        m_dialogs.ShowError(Utf8ToAnsi("Невалиден файл!"));
    }

    Tdm& m_dm;
    IDialogs& m_dialogs;
    IScreenCursor& m_cursor;
    TXMLDocument& m_document;
    const std::u16string m_xmlFileText;
    const std::u16string m_gdbFileText;
    TSavedDateFormats m_saved;
    TInsertParams m_insertParams{m_dm.qryGeneric};
    int m_count = 0;
    bool m_connectionLost = false; // a failure of this run said the connection is gone
};

} // namespace

std::string InvalidDatabaseLogText() { return Utf8ToAnsi(";" + kInvalid + " база"); }
std::string InvalidDatabaseDialogText() { return Utf8ToAnsi(kInvalid + " база!"); }

void InsertCardRow(Tdm& dm, IXMLInquiryCard& card)
{
    TInsertParams params(dm.qryGeneric);
    InsertCardRowWith(dm, card, params);
}


void ImportRun(Tdm& dm, IDialogs& dialogs, IScreenCursor& cursor, TXMLDocument& document,
               const std::u16string& xmlFileText, const std::u16string& gdbFileText)
{
    TImportRun(dm, dialogs, cursor, document, xmlFileText, gdbFileText).Run();
}
