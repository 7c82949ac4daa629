#include "HostFixture.h"

#include "CodePage.h"
#include "ImportRun.h"
#include "XMLDoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TKind = TRecordingDialogs::TKind;

// Card files that attack the reader end the run at its error handler: the failure is shown
// and logged, nothing from outside the file reaches the log or the database, and the run
// counts no card.
class HostileCardFile : public THostFixture {
protected:
    std::vector<TRecordingDialogs::TShown> Run(const std::string& xml)
    {
        const std::string cardPath = dir.File("cards.xml");
        WriteFileBytes(cardPath, xml);
        Tdm dm(dialogs, LogPath());
        TXMLDocument document;
        dialogs.Shown.clear();
        ImportRun(dm, dialogs, cursor, document, Utf8ToWide(cardPath), Utf8ToWide(host.Name()));
        return dialogs.Shown;
    }

    // The boxes of the error handler for the failure, then the count.
    static std::vector<TRecordingDialogs::TShown> Failure(const std::string& className, const std::string& message)
    {
        return {{TKind::Message, "Exception class name = " + className, {}},
                {TKind::Message, "Exception message = " + message, {}},
                {TKind::Error, Utf8ToAnsi("Невалиден файл!"), {}},
                {TKind::Information, Utf8ToAnsi("Импортирани ПК: 0"), {}}};
    }
};

TEST_F(HostileCardFile, ExternalEntityInAPatientIdentifierIsNotRead)
{
    const std::string secret = "SECRET-4711";
    WriteFileBytes(dir.File("secret.txt"), secret);
    const auto shown = Run("<?xml version=\"1.0\"?>\n"
                           "<!DOCTYPE Practice [<!ENTITY egn SYSTEM \"file://" + dir.File("secret.txt") + "\">]>\n"
                           "<Practice><Doctor><UIN>" + std::string(kUin) + "</UIN><InquiryCard>"
                           "<Patient><EGN>&egn;</EGN></Patient>"
                           "<NumberAmbulSheet>000123</NumberAmbulSheet><DateAmbulSheet>2017-01-05</DateAmbulSheet>"
                           "</InquiryCard></Doctor></Practice>\n");
    EXPECT_EQ(Failure("EXMLDocError", kNotSingleTextNode), shown);
    const std::string log = ReadFileBytes(LogPath());
    EXPECT_NE(std::string::npos, log.find("EXMLDocError" + std::string(kNotSingleTextNode)));
    EXPECT_EQ(std::string::npos, log.find(secret));
    EXPECT_EQ(0, Cards());
}

TEST_F(HostileCardFile, EntityBombIsReportedAsAnUnreadableFile)
{
    std::string dtd = "<!DOCTYPE Practice [<!ENTITY a0 \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        dtd += "<!ENTITY a" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            dtd += "&a" + std::to_string(level - 1) + ";";
        dtd += "\">";
    }
    const auto shown = Run("<?xml version=\"1.0\"?>\n" + dtd + "]>\n<Practice><Doctor><UIN>&a9;</UIN></Doctor></Practice>\n");
    const std::string message = "Detected an entity reference loop\r\nLine: 1\r\n&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;";
    EXPECT_EQ(Failure("EDOMParseError", message), shown);
    // The message runs over three lines of the log, unchanged.
    EXPECT_NE(std::string::npos, ReadFileBytes(LogPath()).find("EDOMParseError" + message + "\r\n"));
    EXPECT_EQ(0, Cards());
}

} // namespace
