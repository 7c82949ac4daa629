#pragma once

#include "XMLDoc.h"

#include <QWidget>

#include <string>

class IDialogs;
class IScreenCursor;
class TOpenDialog;
class Tdm;
class QLabel;
class QLineEdit;
class QPushButton;

// The program's one window: a card-file field and a database-file field, each with a button
// that chooses its file in the open-file dialog, and the import button. The dialogs, the
// cursor and the open-file dialog are the caller's and must outlive the window.
class TfrmMain : public QWidget {
    Q_OBJECT

public:
    TfrmMain(IDialogs& dialogs, IScreenCursor& cursor, TOpenDialog& openDialog);

    // The fields' texts as they stand; nothing checks them.
    std::u16string XMLFileText() const;
    std::u16string GDBFileText() const;

    // The components, in their declaration order. The widgets belong to the window; the two
    // non-visual ones also have a named child object, so the window's children list every
    // component by name in the order they are created.
    QPushButton* btn1;
    QLabel* lbl1;
    QLineEdit* edtXMLfile;
    QPushButton* btnSelectDirUNC;
    QLabel* Label1;
    QLineEdit* edtGDBfile;
    QPushButton* Button1;
    TOpenDialog& dlgOpen;
    QLabel* lbl2;
    QLabel* lbl3;
    // The card document of the import run; it keeps the file loaded last until the next run.
    TXMLDocument XMLDocument1;

    // The data module is created after the window, so it is given to it then; until it is,
    // the import button does nothing.
    void SetDataModule(Tdm& dm) { m_dm = &dm; }

public slots:
    // The import run.
    void btn1Click();
    // Chooses the card file into edtXMLfile.
    void btnSelectDirUNCClick();
    // Chooses the database file into edtGDBfile.
    void Button1Click();

protected:
    bool event(QEvent* e) override;

private:
    // Makes the outer size, frame included, the designed one: the client area is what the
    // window manager's frame leaves of it. Does nothing until a frame is known.
    void FitFrame();
    void ChooseFile(int filterIndex, const char16_t* title, QLineEdit* field);
    // Runs a click handler; an exception that leaves it is reported in the application's
    // default error box, as nothing may unwind through Qt's event loop.
    void HandleClick(void (TfrmMain::*handler)());

    IDialogs& m_dialogs;
    IScreenCursor& m_cursor;
    Tdm* m_dm = nullptr;
    bool m_frameFitted = false;
};
