#include "XMLDoc.h"

#include "CodePage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

// Card files written to attack the reader: entities that point outside the file, entity
// bombs, DTDs to fetch, extreme nesting and size. Each must end as a normal load or a parse
// error, open no other file, connect nowhere and keep its memory bounded.

namespace {

constexpr const char* kSecret = "SECRET-4711";
constexpr long kMemoryBoundKb = 512 * 1024;

// Every file opened in a folder (by name) while it watches.
class TOpenWatch {
public:
    explicit TOpenWatch(const std::string& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_watch(inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_ACCESS))
    {
        EXPECT_GE(m_watch, 0) << "cannot watch " << folder;
    }
    ~TOpenWatch() { ::close(m_fd); }
    TOpenWatch(const TOpenWatch&) = delete;
    TOpenWatch& operator=(const TOpenWatch&) = delete;

    std::set<std::string> Opened()
    {
        std::set<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                names.insert(event->len > 0 ? event->name : "(the folder)");
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd;
    int m_watch;
};

// A socket listening on 127.0.0.1 that counts the connections made to it.
class TListener {
public:
    TListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(0, ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
        EXPECT_EQ(0, ::listen(m_fd, 16));
        EXPECT_EQ(0, ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length));
        m_port = ntohs(address.sin_port);
    }
    ~TListener() { ::close(m_fd); }
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;

    std::string Url(const std::string& file) const { return "http://127.0.0.1:" + std::to_string(m_port) + "/" + file; }

    // The connections waiting to be accepted; a connect completes without an accept.
    int Connections()
    {
        int count = 0;
        pollfd waiting{m_fd, POLLIN, 0};
        while (::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN)) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                break;
            ::close(client);
            ++count;
        }
        return count;
    }

private:
    int m_fd;
    int m_port = 0;
};

long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    ADD_FAILURE() << field << " not in /proc/self/status";
    return 0;
}

// How far the peak resident memory rises above the memory in use when it starts.
class TPeakMemory {
public:
    TPeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current size
        m_startKb = StatusKb("VmRSS:");
    }
    long GrowthKb() const { return StatusKb("VmHWM:") - m_startKb; }

private:
    long m_startKb;
};

// A card file: the prolog's declarations, then the practice with one leaf holding body.
std::string CardFile(const std::string& doctype, const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n" + doctype + "\n<Practice><PracticeCode>" + body + "</PracticeCode></Practice>\n";
}

std::string BillionLaughs()
{
    std::string dtd = "<!DOCTYPE Practice [\n <!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        const std::string inner = level == 1 ? "lol" : "lol" + std::to_string(level - 1);
        std::string value;
        for (int i = 0; i < 10; ++i)
            value += "&" + inner + ";";
        dtd += " <!ENTITY lol" + std::to_string(level) + " \"" + value + "\">\n";
    }
    return CardFile(dtd + "]>", "&lol9;");
}

class HostileFile : public ::testing::Test {
protected:
    HostileFile()
    {
        WriteFileBytes(m_dir.File("secret.txt"), kSecret);
        WriteFileBytes(m_dir.File("secret.dtd"), std::string("<!ENTITY code \"") + kSecret + "\">");
        WriteFileBytes(m_dir.File("subset.dtd"),
                       std::string("<!ENTITY code \"") + kSecret + "\">\n<!ATTLIST Practice code CDATA \"" + kSecret + "\">");
    }

    std::string CardPath() const { return m_dir.File(kCardFile); }

    // Loads the card file, watching the card's folder and the listener meanwhile; returns the
    // parse error, if any, after checking that nothing else was opened or connected to and
    // that the memory stayed bounded.
    std::optional<EDOMParseError> Load(const std::function<void()>& writeCard)
    {
        writeCard();
        std::optional<EDOMParseError> error;
        TOpenWatch watch(m_dir.Path().string());
        TPeakMemory memory;
        try {
            m_doc.LoadFromFile(CardPath());
        } catch (const EDOMParseError& e) {
            error = e;
        }
        EXPECT_LT(memory.GrowthKb(), kMemoryBoundKb) << "peak memory growth in KB";
        EXPECT_EQ(std::set<std::string>{kCardFile}, watch.Opened()) << "only the card file is opened";
        EXPECT_EQ(0, m_listener.Connections()) << "connections to " << m_listener.Url("");
        return error;
    }
    std::optional<EDOMParseError> Load(const std::string& xml)
    {
        return Load([&] { WriteFileBytes(CardPath(), xml); });
    }

    // The leaf's text; EXMLDocError when it holds anything but a single text node.
    std::u16string PracticeCode() { return m_doc.GetDocumentElement()->GetChildNodes()->GetNode("PracticeCode")->GetText(); }

    static constexpr const char* kCardFile = "card.xml";
    TTempDir m_dir;
    TListener m_listener;
    TXMLDocument m_doc;
};

// References to what the parser does not read stay references: the leaf holding one is no
// single text node, and the value never appears. Where the file itself declares too little
// for its references, it is not well-formed.
TEST_F(HostileFile, EntitiesAndDtdsOutsideTheFileAreNeitherReadNorFetched)
{
    const std::string secretPath = m_dir.File("secret.txt");
    const std::string undeclared = "Entity 'code' not defined\r\nLine: 3\r\n<Practice><PracticeCode>&code;</Practice";
    struct Row {
        const char* name;
        std::string xml;
        std::string error; // empty: the file loads
    } rows[] = {
        {"external entity, absolute file URL",
         CardFile("<!DOCTYPE Practice [<!ENTITY secret SYSTEM \"file://" + secretPath + "\">]>", "&secret;"), ""},
        {"external entity, relative path",
         CardFile("<!DOCTYPE Practice [<!ENTITY secret SYSTEM \"secret.txt\">]>", "&secret;"), ""},
        {"external entity over http",
         CardFile("<!DOCTYPE Practice [<!ENTITY remote SYSTEM \"" + m_listener.Url("secret.txt") + "\">]>", "&remote;"), ""},
        {"external parameter entity from a file",
         CardFile("<!DOCTYPE Practice [<!ENTITY % ext SYSTEM \"secret.dtd\"> %ext;]>", "&code;"), undeclared},
        {"external parameter entity over http",
         CardFile("<!DOCTYPE Practice [<!ENTITY % ext SYSTEM \"" + m_listener.Url("secret.dtd") + "\"> %ext;]>", "&code;"),
         undeclared},
        {"external subset, a local file", CardFile("<!DOCTYPE Practice SYSTEM \"subset.dtd\">", "&code;"), ""},
        {"external subset over http",
         CardFile("<!DOCTYPE Practice PUBLIC \"-//X//Card//EN\" \"" + m_listener.Url("subset.dtd") + "\">", "&code;"), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto error = Load(row.xml);
        if (!row.error.empty()) {
            ASSERT_TRUE(error);
            EXPECT_EQ(row.error, error->Message());
            continue;
        }
        ASSERT_FALSE(error) << AnsiToUtf8(error->Message());
        EXPECT_THROW_MSG(PracticeCode(), "EXMLDocError", kNotSingleTextNode);
    }
}

TEST_F(HostileFile, InternalParameterEntityDeclaresOnlyWhatTheFileHolds)
{
    const auto error = Load(CardFile("<!DOCTYPE Practice [\n"
                                     " <!ENTITY % ext SYSTEM \"secret.dtd\"> %ext;\n"
                                     " <!ENTITY % decl \"<!ENTITY code 'inside'>\"> %decl;\n"
                                     "]>",
                                     "&code;"));
    ASSERT_FALSE(error) << AnsiToUtf8(error->Message());
    auto reference = m_doc.GetDocumentElement()->GetChildNodes()->GetNode("PracticeCode")->GetChildNodes()->Get(0);
    EXPECT_EQ(TNodeType::ntEntityRef, reference->GetNodeType());
    EXPECT_EQ("code", reference->GetNodeName());
    EXPECT_THROW_MSG(PracticeCode(), "EXMLDocError", kNotSingleTextNode);
}

TEST_F(HostileFile, EntityBombIsRefused)
{
    // Expanded, the leaf would hold 10^9 "lol"s: 3 GB.
    const auto error = Load(BillionLaughs());
    ASSERT_TRUE(error);
    EXPECT_EQ("EDOMParseError", error->ClassName());
    EXPECT_EQ("Detected an entity reference loop\r\nLine: 1\r\n&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol", error->Message());
    EXPECT_FALSE(m_doc.GetActive());
}

TEST_F(HostileFile, OneEntityUsedManyTimesStaysOneEntity)
{
    // The quadratic blow-up: 10,000 references to a 100 KB entity would be 1 GB of text.
    std::string uses;
    for (int i = 0; i < 10000; ++i)
        uses += "&big;";
    const auto error =
        Load(CardFile("<!DOCTYPE Practice [<!ENTITY big \"" + std::string(100 * 1024, 'x') + "\">]>", uses));
    ASSERT_FALSE(error) << AnsiToUtf8(error->Message());
    EXPECT_THROW_MSG(PracticeCode(), "EXMLDocError", kNotSingleTextNode);
}

TEST_F(HostileFile, VeryDeepNestingIsRefused)
{
    std::string open, close;
    for (int i = 0; i < 100000; ++i)
        open += "<Doctor>", close += "</Doctor>";
    const auto error = Load("<Practice>" + open + close + "</Practice>");
    ASSERT_TRUE(error);
    EXPECT_EQ("Excessive depth in document: 256 use XML_PARSE_HUGE option\r\nLine: 1\r\n"
              "<Practice><Doctor><Doctor><Doctor><Docto",
              error->Message());
}

TEST_F(HostileFile, HundredMegabyteTextNodeIsRefusedByItsSize)
{
    const auto error = Load([&] {
        // Written in pieces, so that the test itself holds no 100 MB.
        std::ofstream card(CardPath(), std::ios::binary);
        card << "<Practice><PracticeName>";
        const std::string piece(1024 * 1024, 'x');
        for (int i = 0; i < 100; ++i)
            card << piece;
        card << "</PracticeName></Practice>";
    });
    ASSERT_TRUE(error);
    EXPECT_EQ("xmlSAX2Characters: huge text node\r\nLine: 1\r\n" + std::string(40, 'x'), error->Message());
}

} // namespace
