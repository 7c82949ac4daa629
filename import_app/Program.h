#pragma once

class QApplication;

// The program from the moment its application object exists: reads the user's locale into the
// format settings, creates the main window, shows it and runs the message loop until the window
// is closed, then releases everything in the reverse order of creation. Returns the exit code:
// 0 after the window has closed, 1 when start-up failed and the start-up error box was shown.
int RunProgram(QApplication& app);
