#pragma once

#include "FileUtils.h"

#include <string>

class QApplication;

// The program from the moment its application object exists: reads the user's locale into the
// format settings, creates the main window and then the data module (which loads the database
// client library and starts the log), shows the window and runs the message loop until it is
// closed, then releases the data module (end line, then the commit of what the last run left
// open) and the window. Returns the exit code: 0 after the window has closed and the data
// module ended cleanly; 1 when its end reported a failure (the end line, the final commit or
// the detach), or when start-up failed and the start-up error box was shown (then no window
// was shown and no log written).
int RunProgram(QApplication& app, const std::string& logFileName = ChangeFileExt(ProgramFilePath(), ".log"));
