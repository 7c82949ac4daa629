#include "Program.h"

#include "DataModule.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "Main.h"
#include "QtDialogs.h"

#include <QApplication>

#include <memory>

int RunProgram(QApplication& app, const std::string& logFileName)
{
    // The application object has set the C locale from the environment; read it only now.
    LoadFormatSettingsFromLocale();

    TQtDialogs dialogs;
    TQtScreenCursor cursor;
    TQtOpenDialog openDialog;

    // Declared in the order of creation, so they are destroyed in reverse: the data module
    // goes before the window.
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<Tdm> DM;
    try {
        // The main window comes first, so it is the application's main window.
        frmMain = std::make_unique<TfrmMain>(dialogs, cursor, openDialog);
        DM = std::make_unique<Tdm>(dialogs, logFileName);
        frmMain->SetDataModule(*DM);
    } catch (const Exception& e) {
        // Nothing has been shown yet; the failure ends the program.
        dialogs.ShowStartupError(e);
        return 1;
    }

    frmMain->show();
    app.exec();
    // The end line is written first, then what the last run left open is committed; the
    // data module reports any failure of either itself.
    DM.reset();
    return 0;
}
