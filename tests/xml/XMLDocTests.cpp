/*
 * Checks the XML document class and its node tree as a typed binding uses them: loading files,
 * finding children by tag, reading and writing leaf text, and adding or removing list items. A
 * small binding comes first, a root that shows its Item children as a typed list. A typical test
 * writes XML to a temporary folder, loads it into the fixture's document, binds the root and works
 * on the nodes. The child list and the item list are two views of the same nodes, so a change made
 * through one must show in the other. Further tests cover the lifetime of documents and nodes,
 * parse errors, external entities and encodings.
 */
#include "XMLDoc.h"

#include "CodePage.h"
#include "TestSupport.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A small card-like binding: a root whose "Item" children are read through a list.
class ITestItem : public virtual IXMLNode {};

// Adds nothing to the node but the ITestItem interface. That is what the item list casts to, and a
// node of the plain class fails that cast.
class TTestItem final : public TXMLNode, public ITestItem {
public:
    using TXMLNode::TXMLNode;
};

// A typed face over the untyped collection: each method passes the node through IntfCast, which
// raises EIntfCastError for a node without ITestItem.
class TTestItemList final : public TXMLNodeCollection {
public:
    using TXMLNodeCollection::TXMLNodeCollection;
    std::shared_ptr<ITestItem> Add() { return IntfCast<ITestItem>(AddItem()); }
    // The index counts all children of the parent, unlike the one in get_item, which counts items
    // only. With Code and Name in front, Insert(2) makes the new node item 0.
    std::shared_ptr<ITestItem> Insert(int index) { return IntfCast<ITestItem>(InsertItem(index)); }
    std::shared_ptr<ITestItem> get_item(int index) { return IntfCast<ITestItem>(ItemAt(index)); }
};

class TTestRoot final : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    // Shares ownership, so a caller can keep the list after letting go of the root.
    std::shared_ptr<TTestItemList> Items() const { return m_items; }

protected:
    void AfterConstruction() override
    {
        // Ties the tag to the class of its nodes. The list's casts to ITestItem depend on it.
        RegisterChildNode("Item", &New<TTestItem>);
        m_items = CreateCollection<TTestItemList, ITestItem>("Item");
        // The base runs last, when the item class and the list are already set up.
        TXMLNode::AfterConstruction();
    }

private:
    std::shared_ptr<TTestItemList> m_items;
};

class XmlFixture : public ::testing::Test {
protected:
    // The default name is shared, so a second Load in a test overwrites the first file; a test
    // that needs both passes a name.
    std::string Write(const std::string& xml, const std::string& name = "card.xml")
    {
        std::string path = m_dir.File(name);
        WriteFileBytes(path, xml);
        return path;
    }
    // Loads the text and binds its document element to TTestRoot.
    std::shared_ptr<TTestRoot> Load(const std::string& xml)
    {
        m_doc.LoadFromFile(Write(xml));
        // The cast gives null when the document element is not called Root, because the binding
        // then yields a plain node. XML passed to Load therefore has Root at the top.
        return std::dynamic_pointer_cast<TTestRoot>(m_doc.GetDocBinding("Root", &TXMLNode::New<TTestRoot>));
    }
    static std::string Text(const std::shared_ptr<IXMLNode>& node) { return WideToUtf8(node->GetText()); }

    // Declared before the document, so the folder is destroyed after it.
    TTempDir m_dir;
    TXMLDocument m_doc;
};

using TNames = std::vector<std::string>;

TEST_F(XmlFixture, FindsChildrenByTagInAnyOrderFirstDuplicateWins)
{
    auto root = Load("<Root><B>2</B><A>1</A><B>3</B><a>x</a></Root>");
    auto children = root->GetChildNodes();
    EXPECT_EQ("1", Text(children->GetNode("A")));
    EXPECT_EQ("2", Text(children->GetNode("B")));
    // Shared pointers compare by address, so this checks for the very same object and not for
    // equal content.
    EXPECT_EQ(children->GetNode("B"), children->GetNode("B")) << "one node object per child";
    EXPECT_EQ(children, root->GetChildNodes()) << "the child list is kept";
    EXPECT_EQ(4, children->GetCount());
}

// Looking up a missing tag is not a pure read: GetNode appends an element with that name, here
// after the comment, and returns it. Later lookups find that element, so the count stays at 3.
TEST_F(XmlFixture, MissingChildIsCreatedEmptyAtTheEndAndStays)
{
    auto root = Load("<Root><A>1</A><!-- note --></Root>");
    auto created = root->GetChildNodes()->GetNode("EGN");
    EXPECT_EQ((TNames{"A", "#comment", "EGN"}), ChildNames(root));
    // Has to come before the text is read, since reading adds a text node to the empty leaf and
    // would change the answer.
    EXPECT_FALSE(created->HasChildNodes());
    EXPECT_EQ(u"", created->GetText());
    // The same empty leaf reads as an empty string through GetText and as null through
    // GetNodeValue.
    EXPECT_EQ(std::nullopt, created->GetNodeValue());
    EXPECT_EQ((TNames{"#text"}), ChildNames(created)) << "reading gave it one empty text node";
    EXPECT_EQ(created, root->GetChildNodes()->GetNode("EGN")) << "found, not created twice";
    EXPECT_EQ(3, root->GetChildNodes()->GetCount());
}

TEST_F(XmlFixture, SetterWritesTextAndCreatesMissingLeaf)
{
    auto root = Load("<Root><A>old</A></Root>");
    // Markup characters and the trailing blank are plain text to the setter: they come back as
    // given and make no child elements.
    root->GetChildNodes()->GetNode("A")->SetNodeValue(u"Иван <&> ");
    root->GetChildNodes()->GetNode("New")->SetNodeValue(u"-5");
    EXPECT_EQ("Иван <&> ", Text(root->GetChildNodes()->GetNode("A")));
    EXPECT_EQ("-5", Text(root->GetChildNodes()->GetNode("New")));
    EXPECT_EQ((TNames{"A", "New"}), ChildNames(root));
}

// ChildText, ChildValue and SetChildValue reach a leaf by its tag without the caller fetching the
// node. They must have the same results, errors and side effects as the longer way, or mixing the
// two would show different trees.
TEST_F(XmlFixture, ChildTextReadsAsTheChildNodeDoesAndKeepsItsListInStep)
{
    auto root = Load("<Root><A>1</A><A>2</A><Empty/><Bad>x<!-- c --></Bad><Held/></Root>");
    EXPECT_EQ(u"1", root->ChildText("A")) << "the first of duplicates, as GetNode finds it";
    EXPECT_EQ(std::nullopt, root->ChildValue("Empty"));
    EXPECT_EQ((TNames{"#text"}), ChildNames(root->GetChildNodes()->GetNode("Empty"))) << "reading gave it a text node";
    EXPECT_THROW_MSG(root->ChildText("Bad"), "EXMLDocError", kNotSingleTextNode);
    EXPECT_THROW_MSG(root->SetChildValue("Bad", u"1"), "EXMLDocError", kNotSingleTextNode);

    // A child whose node object has built its own child list gets its text node through it.
    auto held = root->GetChildNodes()->GetNode("Held");
    // Built while the element is empty, so the list already exists when SetChildValue adds a text
    // node. If the node were added behind its back, the count would stay at 0.
    auto heldChildren = held->GetChildNodes();
    EXPECT_EQ(0, heldChildren->GetCount());
    root->SetChildValue("Held", u"set");
    EXPECT_EQ(1, heldChildren->GetCount());
    EXPECT_EQ(u"set", held->GetText());

    // A missing child is made at the end, once, and its node object is the list's.
    EXPECT_EQ(u"", root->ChildText("New"));
    // The read just before has already created New, so this fills the existing element; the names
    // below show a single one.
    root->SetChildValue("New", u"v");
    EXPECT_EQ((TNames{"A", "A", "Empty", "Bad", "Held", "New"}), ChildNames(root));
    EXPECT_EQ(u"v", root->GetChildNodes()->GetNode("New")->GetText());
    // Index 5 is the sixth child, after A, A, Empty, Bad and Held. Access by position and by tag
    // must give one object.
    EXPECT_EQ(root->GetChildNodes()->Get(5), root->GetChildNodes()->GetNode("New")) << "one node object per child";
}

// Text made up of blanks alone is dropped, so indentation between elements does not count as
// children and a blank leaf has a null value. Blanks around other text are part of it and stay.
TEST_F(XmlFixture, WhiteSpaceOnlyTextIsDroppedOtherTextKeptAsIs)
{
    auto root = Load("<Root>\n  <Blank>  \t\r\n </Blank>\n  <Padded>  x </Padded>\n</Root>");
    EXPECT_EQ((TNames{"Blank", "Padded"}), ChildNames(root));
    EXPECT_EQ(std::nullopt, root->GetChildNodes()->GetNode("Blank")->GetNodeValue());
    EXPECT_EQ(TNodeValue(u"  x "), root->GetChildNodes()->GetNode("Padded")->GetNodeValue());
    // Longer than the parser's text chunks, so blanks reach it in pieces of their own.
    std::string blanks(5000, ' ');
    root = Load("<Root><Long>" + blanks + "x" + blanks + "</Long></Root>");
    // 5000 blanks, the x and 5000 blanks make 10001. A piece of nothing but blanks may be dropped
    // only if the whole text is blank, so none of them may be lost here.
    EXPECT_EQ(10001u, root->GetChildNodes()->GetNode("Long")->GetText().size());
}

TEST_F(XmlFixture, PrefixedChildMatchesByLocalName)
{
    auto root = Load(R"(<Root xmlns:p="urn:x"><p:EGN>7</p:EGN></Root>)");
    auto egn = root->GetChildNodes()->GetNode("EGN");
    EXPECT_EQ("7", Text(egn));
    EXPECT_EQ("p:EGN", egn->GetNodeName());
    EXPECT_EQ("7", Text(root->GetChildNodes()->GetNode("p:EGN"))) << "the full name matches too";
}

// An unprefixed tag is looked up in the root's namespace, urn:a. The first A has opted out of it
// and is passed over, x:B is in it through its prefix, and Item inherits it.
TEST_F(XmlFixture, DefaultNamespaceRootFindsOnlyChildrenOfItsNamespace)
{
    auto root = Load(R"(<Root xmlns="urn:a"><A xmlns="">outside</A><x:B xmlns:x="URN:A">same</x:B><Item/></Root>)");
    EXPECT_EQ("same", Text(root->GetChildNodes()->GetNode("B"))) << "namespace compared ASCII case aside";
    EXPECT_EQ(1, root->Items()->GetCount()) << "the item class is registered in the root's namespace";
    // Finds no A in urn:a, so it appends one. The root then has two elements named A that differ
    // only in namespace, as the list of names at the end shows.
    auto a = root->GetChildNodes()->GetNode("A");
    EXPECT_EQ("", Text(a)) << "the A without namespace is not matched";
    EXPECT_EQ("urn:a", a->GetNamespaceURI()) << "the new one is made in the root's namespace";
    EXPECT_EQ((TNames{"A", "x:B", "Item", "A"}), ChildNames(root));
}

// Reading and writing share one rule: a leaf may hold a single text node or nothing. A comment
// alone is refused, although the leaf has no text, and a CDATA section does not count as a text
// node.
TEST_F(XmlFixture, TextRuleRefusesAnythingButOneTextNode)
{
    struct Row {
        const char* name;
        const char* leaf;
    };
    const Row rows[] = {
        {"comment beside text", "<L>12<!-- c --></L>"},
        {"CDATA section", "<L><![CDATA[12]]></L>"},
        {"child element", "<L><X>12</X></L>"},
        {"processing instruction", "<L><?pi x?></L>"},
        {"comment alone", "<L><!-- c --></L>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The file is loaded again for each row, so no row sees another's changes. The root is
        // released at the end of this statement, and the leaf stays usable without it.
        auto leaf = Load(std::string("<Root>") + row.leaf + "</Root>")->GetChildNodes()->GetNode("L");
        EXPECT_THROW_MSG(leaf->GetText(), "EXMLDocError", kNotSingleTextNode);
        EXPECT_THROW_MSG(leaf->GetNodeValue(), "EXMLDocError", kNotSingleTextNode);
        EXPECT_THROW_MSG(leaf->SetNodeValue(u"1"), "EXMLDocError", kNotSingleTextNode);
    }
}

// The name must match exactly, so item and Items are left out, as are the comment and the other
// elements. The last Item is child 7 of the root but item 2 of the list.
TEST_F(XmlFixture, ItemsAreCountedAmongThemselvesInDocumentOrder)
{
    auto root = Load("<Root><Code>c</Code><Item>0</Item><!-- x --><Other/><Item>1</Item>"
                     "<item>no</item><Items>no</Items><Item>2</Item></Root>");
    auto items = root->Items();
    // Stops the test if the count is wrong, before the loop uses the indexes.
    ASSERT_EQ(3, items->GetCount());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::to_string(i), Text(items->get_item(i)));
    EXPECT_EQ(items->get_item(1), items->GetNode(1));
    EXPECT_THROW_MSG(items->get_item(3), "EListError", "List index out of bounds (3)");
    EXPECT_THROW_MSG(items->get_item(-1), "EListError", "List index out of bounds (-1)");
}

// A position among all children has to be turned into one among the items. The children are Code
// 0, Name 1, a 2 and b 3: Insert(3) puts the new node before b, which makes it item 1. Insert(0)
// goes in front of Code and gives item 0. Insert(4) and Insert(-1) both append, as Add does.
TEST_F(XmlFixture, AddAndInsertPlaceNewItemsAmongAllChildren)
{
    const char* xml = "<Root><Code/><Name/><Item>a</Item><Item>b</Item></Root>";
    struct Row {
        const char* name;
        std::function<std::shared_ptr<ITestItem>(TTestItemList&)> add;
        TNames children;
        int newItemIndex;
    };
    const Row rows[] = {
        {"Add", [](TTestItemList& l) { return l.Add(); }, {"Code", "Name", "Item", "Item", "Item"}, 2},
        {"Insert(0)", [](TTestItemList& l) { return l.Insert(0); }, {"Item", "Code", "Name", "Item", "Item"}, 0},
        {"Insert(2)", [](TTestItemList& l) { return l.Insert(2); }, {"Code", "Name", "Item", "Item", "Item"}, 0},
        {"Insert(3)", [](TTestItemList& l) { return l.Insert(3); }, {"Code", "Name", "Item", "Item", "Item"}, 1},
        {"Insert(4)", [](TTestItemList& l) { return l.Insert(4); }, {"Code", "Name", "Item", "Item", "Item"}, 2},
        {"Insert(-1)", [](TTestItemList& l) { return l.Insert(-1); }, {"Code", "Name", "Item", "Item", "Item"}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from a fresh tree, since the row before has changed its own.
        auto root = Load(xml);
        auto items = root->Items();
        EXPECT_EQ(2, items->GetCount()) << "built before the change, so it must follow it";
        auto added = row.add(*items);
        EXPECT_EQ(row.children, ChildNames(root));
        ASSERT_EQ(3, items->GetCount());
        // The new node must be the object the list hands out at that index, not a second one for
        // the same element.
        EXPECT_EQ(added, items->get_item(row.newItemIndex));
        // Marks the new element. Five of the six rows end with the same child names, so only the
        // texts tell where it went.
        added->SetNodeValue(u"new");
        std::string order;
        for (int i = 0; i < 3; ++i)
            order += Text(items->get_item(i)) + " ";
        // With a and b already there, the index of the new item settles the whole order: index 1
        // gives "a new b ".
        std::string expected = row.newItemIndex == 0 ? "new a b " : row.newItemIndex == 1 ? "a new b " : "a b new ";
        EXPECT_EQ(expected, order);
    }
}

// With two children the positions 0 to 2 and -1 are accepted, so 3 and -2 are the nearest ones
// outside. The names are compared afterwards because a refused insert must leave the children
// untouched.
TEST_F(XmlFixture, InsertOutsideTheChildrenRaisesListError)
{
    auto root = Load("<Root><Code/><Item/></Root>");
    EXPECT_THROW_MSG(root->Items()->Insert(3), "EListError", "List index out of bounds (3)");
    EXPECT_THROW_MSG(root->Items()->Insert(-2), "EListError", "List index out of bounds (-2)");
    EXPECT_EQ((TNames{"Code", "Item"}), ChildNames(root));
}

TEST_F(XmlFixture, ItemListFollowsMissingItemCreatedByLookupAndRemovals)
{
    auto root = Load("<Root><Item>a</Item><Code/><Item>b</Item><Item>c</Item></Root>");
    auto items = root->Items();
    EXPECT_EQ(3, items->GetCount());
    // An item index again: item 1 is b, the third child of the root. What remains is a, Code and
    // c.
    items->Delete(1);
    EXPECT_EQ((TNames{"Item", "Code", "Item"}), ChildNames(root));
    auto c = items->get_item(1);
    // Remove returns the index the item had, and -1 once it is no longer in the list.
    EXPECT_EQ(1, items->Remove(c));
    EXPECT_EQ(-1, items->Remove(c));
    EXPECT_EQ("c", Text(c)) << "a removed node stays readable";
    // Removes the items only; Code stays with the root.
    items->Clear();
    EXPECT_EQ(0, items->GetCount());
    EXPECT_EQ((TNames{"Code"}), ChildNames(root));
    // The return value is not needed: the lookup itself creates the missing Item, and the list has
    // to notice.
    root->GetChildNodes()->GetNode("Item");
    EXPECT_EQ(1, items->GetCount()) << "an item made by the lookup is counted";
}

// A node or list held by a caller keeps what it needs alive. Neither releasing the root nor
// loading another file into the same document may invalidate it.
TEST_F(XmlFixture, ViewsOutliveTheirHostAndTheDocument)
{
    auto root = Load("<Root><A>kept</A><Item>i</Item></Root>");
    auto a = root->GetChildNodes()->GetNode("A");
    auto items = root->Items();
    root.reset();
    m_doc.LoadFromFile(Write("<Root/>", "other.xml"));
    EXPECT_EQ("kept", Text(a));
    EXPECT_EQ(1, items->GetCount());
    // The list still works on the old tree, so it can even grow after its document has moved on.
    items->Add();
    EXPECT_EQ(2, items->GetCount());
}

// After LeaveToProcessEnd the document counts as closed, while nodes handed out earlier can still
// be read, including leaf text fetched by tag. The document object itself can load again.
TEST_F(XmlFixture, DocumentLeftToTheProcessEndIsInactiveAndItsViewsStayUsable)
{
    auto root = Load("<Root><Item>i</Item><Leaf>x</Leaf></Root>");
    auto item = root->Items()->get_item(0);
    m_doc.LeaveToProcessEnd();
    EXPECT_FALSE(m_doc.GetActive());
    EXPECT_EQ(u"i", item->GetText());
    EXPECT_EQ(u"x", root->ChildText("Leaf"));
    // This replaces the last pointer to the old root, and the new tree must be bound and read like
    // any first load.
    root = Load("<Root><Item>j</Item></Root>");
    EXPECT_EQ(u"j", root->Items()->get_item(0)->GetText());
}

// Names are compared with their case, so root is not Root and the given class is not used. The
// element is still returned, as a plain node, so a caller learns of the mismatch from a failed
// cast and not from a null element.
TEST_F(XmlFixture, DocumentElementOfAnotherNameGetsThePlainClass)
{
    m_doc.LoadFromFile(Write("<root><Item/></root>"));
    auto element = m_doc.GetDocBinding("Root", &TXMLNode::New<TTestRoot>);
    EXPECT_EQ("root", element->GetNodeName());
    EXPECT_EQ(nullptr, std::dynamic_pointer_cast<TTestRoot>(element));
    EXPECT_THROW_MSG(IntfCast<ITestItem>(element), "EIntfCastError", "Interface not supported");
}

TEST_F(XmlFixture, EmptyDocumentGetsTheBoundElement)
{
    TXMLDocument doc;
    EXPECT_FALSE(doc.GetActive());
    // On an inactive document this call is no mere query: it creates the element under the given
    // name and makes the document active.
    auto element = doc.GetDocBinding("Root", &TXMLNode::New<TTestRoot>);
    EXPECT_TRUE(doc.GetActive());
    EXPECT_EQ("Root", element->GetNodeName());
    // The list is there from construction, so even a new root has one, with no items.
    EXPECT_EQ(0, std::dynamic_pointer_cast<TTestRoot>(element)->Items()->GetCount());
    EXPECT_EQ(element, doc.GetDocumentElement());
}

// An empty name stands for the file loaded last, so it is an error as long as there is none.
TEST_F(XmlFixture, EmptyNameReloadsTheLastFileOrIsAnError)
{
    TXMLDocument doc;
    EXPECT_THROW_MSG(doc.LoadFromFile(""), "EXMLDocError", "FileName cannot be blank");
    std::string path = Write("<Root><A>1</A></Root>");
    doc.LoadFromFile(path);
    WriteFileBytes(path, "<Root><A>2</A></Root>");
    // The file has changed on disk in between, so getting 2 proves that it was read again and not
    // served from memory.
    doc.LoadFromFile("");
    EXPECT_EQ(path, doc.GetFileName());
    EXPECT_EQ("2", Text(doc.GetDocumentElement()->GetChildNodes()->GetNode("A")));
}

TEST_F(XmlFixture, BrokenFileRaisesParseErrorWithLineAndSource)
{
    std::string path = Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n"
                             "  <Name>Иванов Петров Георгиев Стоянов Димитров</Nam>\n</Root>\n");
    // Caught by hand, since the message is checked in parts: the tail with line and source
    // exactly, the parser's reason only for what it must contain.
    try {
        m_doc.LoadFromFile(path);
        FAIL() << "no exception";
    } catch (const EDOMParseError& e) {
        EXPECT_EQ("EDOMParseError", e.ClassName());
        // The source line is cut to 40 characters and is in the ANSI code page, like the rest of
        // the message.
        std::string tail = "\r\nLine: 3\r\n" + Utf8ToAnsi("  <Name>Иванов Петров Георгиев Стоянов Д"); // 40 characters
        std::string message = e.Message();
        // The sizes are unsigned, so with a shorter message the subtraction below would wrap round
        // and substr would throw.
        ASSERT_GT(message.size(), tail.size());
        EXPECT_EQ(tail, message.substr(message.size() - tail.size()));
        std::string reason = message.substr(0, message.size() - tail.size());
        EXPECT_NE(std::string::npos, reason.find("Name")) << reason;
        // The reason must be a single line, as a line break in it would upset the fixed form of
        // reason, line and source.
        EXPECT_EQ(std::string::npos, reason.find('\n'));
    }
    EXPECT_FALSE(m_doc.GetActive()) << "the previous document is released";
}

// The source passed in has 44 characters and the message keeps the first 40, so "-cut" is dropped.
TEST_F(XmlFixture, ParseErrorMessageHasTheFixedForm)
{
    EXPECT_EQ("Why\r\nLine: 12\r\n0123456789012345678901234567890123456789",
              DOMParseErrorMessage("Why", 12, "0123456789012345678901234567890123456789-cut"));
}

TEST_F(XmlFixture, MissingEmptyOrMalformedFileRaisesParseError)
{
    // A Cyrillic name, so the message also has to carry the path over into the ANSI code page.
    std::string missing = m_dir.File("липсва.xml");
    EXPECT_THROW_MSG(m_doc.LoadFromFile(missing), "EDOMParseError",
                     Utf8ToAnsi("Cannot open file \"" + missing + "\": No such file or directory\r\nLine: 0\r\n"));
    EXPECT_THROW_MSG(m_doc.LoadFromFile(m_dir.Path().string()), "EDOMParseError",
                     "Cannot open file \"" + m_dir.Path().string() + "\": Is a directory\r\nLine: 0\r\n");
    // Neither a FIFO without a writer nor a device may hold the load in open() or read().
    const std::string fifo = m_dir.File("карти.xml");
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so the
    // file type must be checked before the content is read.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    for (const std::string& notRegular : {fifo, std::string("/dev/zero")})
        EXPECT_THROW_MSG(m_doc.LoadFromFile(notRegular), "EDOMParseError",
                         Utf8ToAnsi("Cannot open file \"" + notRegular + "\": Not a regular file\r\nLine: 0\r\n"));
    EXPECT_THROW_MSG(m_doc.LoadFromFile(Write("")), "EDOMParseError", "Document is empty\r\nLine: 1\r\n");
    EXPECT_THROW_MSG(m_doc.LoadFromFile(Write("<Root>\n<p:EGN>1</p:EGN></Root>")), "EDOMParseError",
                     "Namespace prefix p on EGN is not defined\r\nLine: 2\r\n<p:EGN>1</p:EGN></Root>");
}

TEST_F(XmlFixture, ExternalEntitiesAndDtdAreNeverRead)
{
    WriteFileBytes(m_dir.File("secret.txt"), "SECRET-4711");
    // Not valid as a DTD, so reading it could not go unnoticed: either the load would fail or the
    // entity would turn up in the tree.
    WriteFileBytes(m_dir.File("broken.dtd"), "<!ENTITY code \"SECRET-4711\"> this is no DTD <<<");
    auto root = Load("<?xml version=\"1.0\"?>\n"
                     "<!DOCTYPE Root SYSTEM \"broken.dtd\" [\n"
                     "  <!ENTITY secret SYSTEM \"file://" + m_dir.File("secret.txt") + "\">\n"
                     "  <!ENTITY remote SYSTEM \"http://127.0.0.1:9/x\">\n"
                     "]>\n"
                     "<Root><A>&secret;</A><B>&remote;</B><C>&code;</C><D>plain</D></Root>\n");
    ASSERT_NE(nullptr, root) << "the file loads although its DTD is broken: it is not read";
    EXPECT_EQ("plain", Text(root->GetChildNodes()->GetNode("D")));
    // The three entities are declared in different places: a local file, a remote address and the
    // external DTD. Each reference must stay in the tree as a node of its own, without a value.
    for (const char* tag : {"A", "B", "C"}) {
        SCOPED_TRACE(tag);
        auto leaf = root->GetChildNodes()->GetNode(tag);
        // Stops the test before Get(0) if the leaf does not hold exactly one child.
        ASSERT_EQ(1, leaf->GetChildNodes()->GetCount());
        auto reference = leaf->GetChildNodes()->Get(0);
        EXPECT_EQ(TNodeType::ntEntityRef, reference->GetNodeType());
        EXPECT_FALSE(reference->HasChildNodes()) << "the entity's target was not loaded";
        EXPECT_THROW_MSG(leaf->GetText(), "EXMLDocError", kNotSingleTextNode);
    }
}

TEST_F(XmlFixture, DeclaredEncodingIsHonoured)
{
    // The name is stored as windows-1251 bytes, so only the declaration tells the parser how to
    // read them. Taken as UTF-8 they would not give this text.
    std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><Root><A>" + Utf8ToAnsi("Пациент") + "</A></Root>";
    EXPECT_EQ("Пациент", Text(Load(xml)->GetChildNodes()->GetNode("A")));
}

} // namespace
