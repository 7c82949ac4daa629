#pragma once

#include <string>

class IDialogs;
class IScreenCursor;
class IXMLInquiryCard;
class TXMLDocument;
class Tdm;

// What the import button does, from start to end: opens the host database named by
// gdbFileText, loads the card file named by xmlFileText into document, finds every card's
// doctor, patient and ambulatory sheet and inserts one row per card, logging and showing
// the outcome. The run's rows are committed before its count is logged and shown; when that
// commit fails, the failure is reported, the rows are rolled back and the count says 0. A
// failure that lost the connection drops the attachment, so the next run attaches anew.
// Returns when the run is over; an exception leaves it only when logging or showing a box of
// the run's own handlers fails, or in the final count step.
void ImportRun(Tdm& dm, IDialogs& dialogs, IScreenCursor& cursor, TXMLDocument& document,
               const std::u16string& xmlFileText, const std::u16string& gdbFileText);

// Fills the card insert's 50 parameters from the card and the sheet lookup's current row
// (FillCardRow) and executes it once. Commits nothing.
void InsertCardRow(Tdm& dm, IXMLInquiryCard& card);

// The run's texts, in code page 1251.
std::string InvalidDatabaseLogText();    // ";Невалиднa база", with a Latin "a"
std::string InvalidDatabaseDialogText(); // "Невалиднa база!"
