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
// open) and the window. Returns the exit code: 0 after the window has closed and the data
// module ended cleanly; 1 when its end reported a failure (the end line, the final commit or
// the detach), or when start-up failed and the start-up error box was shown (then no window
// was shown and no log written).
//
// SIGTERM, SIGINT and SIGHUP end it as closing the window does, during a run once the run is
// over; a box open then closes. A lost connection to the window system ends it the same way,
// with the same exit code (the toolkit's own exit is taken over).
int RunProgram(QApplication& app, const std::string& logFileName = ChangeFileExt(ProgramFilePath(), ".log"));

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread, so that every thread started after
// it (the toolkit's, the database client library's) inherits the block, and none of them is
// ever interrupted by one; RunProgram reads them in its message loop. main() calls it first,
// before anything can start a thread. A child made by fork gets them unblocked.
void BlockTerminateSignals();

// The program's end after its window has closed (or its display is gone, or a terminate
// signal came): releases the data module (end line, then the commit of what the last run left
// open, then the connection), then the window, leaving the memory of its card document to the
// end of the process. Returns the exit code: 1 when the data module's end reported a failure,
// else 0.
int EndProgram(std::unique_ptr<Tdm>& dm, std::unique_ptr<TfrmMain>& window);
