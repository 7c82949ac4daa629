#pragma once

#include "DataModule.h"
#include "FormatSettings.h"
#include "HostDatabase.h"
#include "RecordingDialogs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

// A fresh host database with one doctor, patient and ambulatory sheet; the recording dialogs
// and cursor; the format settings put back after the test.
class THostFixture : public ::testing::Test {
protected:
    static constexpr const char* kUin = "1234567890";
    static constexpr const char* kEgn = "7501020018";
    static constexpr const char* kSheetNumber = "000123";
    static constexpr TDate kSheetDate{2017, 1, 5};

    THostFixture() : host(THostDatabase::Create(dir.File("host.fdb")))
    {
        doctorId = host.AddDoctor(kUin);
        patientId = host.AddPatient(kEgn, "HIN-1", "EHIC-1");
        sheetId = host.AddSheet(kSheetNumber, kSheetDate, doctorId, patientId);
    }

    std::string LogPath() const { return dir.File("Dornesta.log"); }

    // The doctor lookup as a run makes it; true when it found the doctor.
    static bool OpenDoctor(Tdm& dm, const std::string& uin = kUin)
    {
        dm.qryDoctor.Close();
        dm.qryDoctor.ParamByName("PARAM1").SetAsString(uin);
        dm.qryDoctor.Open();
        return dm.qryDoctor.RecordCount() > 0;
    }

    // A card row for the sheet, every other column NULL.
    static void InsertCard(Tdm& dm, int sheet, std::int16_t nomer = -1)
    {
        for (const std::string& name : CardInsertParamNames())
            dm.qryGeneric.ParamByName(name).Clear();
        dm.qryGeneric.ParamByName("pregled_id").SetAsInteger(sheet);
        dm.qryGeneric.ParamByName("nomer").SetAsSmallInt(nomer);
        dm.qryGeneric.ExecSQL();
    }

    int Cards() { return host.CountRows("KARTA_PROFILAKTIKA2017"); }

    TTempDir dir;
    THostDatabase host;
    int doctorId = 0, patientId = 0, sheetId = 0;
    TRecordingDialogs dialogs;
    TRecordingCursor cursor;
    TFormatSettingsGuard formats;
};
