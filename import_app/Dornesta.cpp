/*
 * Blocks termination signals, then runs the program under Qt.
 */
#include "Program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Comes before QApplication, so that threads Qt starts inherit the signal mask.
    BlockTerminateSignals();
    QApplication app(argc, argv);
    return RunProgram(app);
}
