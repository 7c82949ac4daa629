#pragma once

#include "FileUtils.h"

#include <memory>
#include <string>

class QApplication;
class Tdm;
class TfrmMain;

// The program from the moment its application object exists: reads the user's locale into the
// format settings, creates the main window and then the data module (which loads the database
// client library and starts the log), shows the window and runs the message loop until it is
// closed, then releases the data module (end line, then the commit of what the last run left
// open) and the window. Returns the exit code: 0 after the window has closed, 1 when start-up
// failed and the start-up error box was shown; then no window was shown and no log written.
int RunProgram(QApplication& app, const std::string& logFileName = ChangeFileExt(ProgramFilePath(), ".log"));

// The program's end after its window has closed: releases the data module (end line, then the
// commit of what the last run left open, then the connection), then the window, leaving the
// memory of its card document to the end of the process.
void EndProgram(std::unique_ptr<Tdm>& dm, std::unique_ptr<TfrmMain>& window);
