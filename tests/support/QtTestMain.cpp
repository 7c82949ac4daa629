// main() of the test executables that need a QApplication.
#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    // Also for the listing that test discovery runs at build time, where no display may exist.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // Noise of the offscreen platform and of a machine without a per-user runtime folder.
        if (message.contains(QLatin1String("propagateSizeHints")) || message.contains(QLatin1String("XDG_RUNTIME_DIR")))
            return;
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    });
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
