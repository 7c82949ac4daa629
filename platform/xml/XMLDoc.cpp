#include "XMLDoc.h"

#include "CodePage.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kSourceChars = 40;
constexpr const char* kParserNotCreated = "The XML parser cannot be created";

std::string_view AsView(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

bool HoldsChildren(const xmlNode* n)
{
    return n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE;
}

bool IsTextLike(const xmlNode* n)
{
    return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_COMMENT_NODE ||
           n->type == XML_PI_NODE;
}

// Only an element has a namespace; a document's fields at that place mean something else.
xmlNs* NamespaceOf(xmlNode* n)
{
    return n->type == XML_ELEMENT_NODE ? n->ns : nullptr;
}

std::string_view NamespaceURIOf(const xmlNode* n)
{
    return n->type == XML_ELEMENT_NODE && n->ns ? AsView(n->ns->href) : std::string_view();
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// True when the NUL-terminated s is text; stops at the first difference, so the many
// comparisons of a lookup cost little more than a byte each.
inline bool NameEquals(const xmlChar* s, std::string_view text)
{
    if (!s)
        return text.empty();
    std::size_t i = 0;
    for (; i < text.size(); ++i)
        if (s[i] == 0 || s[i] != static_cast<unsigned char>(text[i]))
            return false;
    return s[i] == 0;
}

// The full name "prefix:local" of a prefixed element is text.
bool PrefixedNameEquals(const xmlNode* n, std::string_view text)
{
    const xmlChar* prefix = n->ns->prefix;
    std::size_t i = 0;
    for (; prefix[i] != 0; ++i)
        if (i == text.size() || prefix[i] != static_cast<unsigned char>(text[i]))
            return false;
    return i < text.size() && text[i] == ':' && NameEquals(n->name, text.substr(i + 1));
}

// A child element matches a tag by its full name or, failing that, its local name; under a
// parent with a namespace only a child of the same namespace (ASCII case aside) matches.
bool MatchesTag(const xmlNode* child, std::string_view tag, std::string_view namespaceURI)
{
    if (child->type != XML_ELEMENT_NODE)
        return false;
    // The local name is also the full name of an element without a prefix.
    if (!NameEquals(child->name, tag) && !(child->ns && child->ns->prefix && PrefixedNameEquals(child, tag)))
        return false;
    return namespaceURI.empty() || EqualsIgnoreAsciiCase(NamespaceURIOf(child), namespaceURI);
}

std::string_view ContentOf(const xmlNode* n)
{
    return AsView(n->content);
}

template <class T>
T* Checked(T* p)
{
    if (!p)
        throw std::bad_alloc();
    return p;
}

// ---- parsing ----

struct TParseFailure {
    bool any = false;
    bool fatal = false;
    std::string reason; // UTF-8
    int line = 0;
    std::string source; // UTF-8, at most kSourceChars characters
};

// What the parser's callbacks share, through its context's _private.
struct TParseState {
    TParseFailure failure;
    // The context of the document itself; an entity's declaration is parsed in one of its own.
    const xmlParserCtxt* document = nullptr;
};

// The start of the line the parser stands on, as much of it as its buffer still holds.
std::string SourceLineAt(const xmlParserInput* in)
{
    if (!in || !in->base || !in->cur)
        return {};
    const xmlChar* begin = in->base;
    const xmlChar* end = in->end && in->end >= in->cur ? in->end : in->cur;
    const xmlChar* p = in->cur;
    while (p > begin && p[-1] != '\n' && p[-1] != '\r')
        --p;
    std::string line;
    std::size_t chars = 0;
    for (; p < end && *p != '\n' && *p != '\r' && *p != 0; ++p) {
        if ((*p & 0xC0) != 0x80 && chars++ == kSourceChars)
            break;
        line.push_back(static_cast<char>(*p));
    }
    return line;
}

std::string TrimmedMessage(const char* message)
{
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The parser context's own error channel: it only records, so nothing unwinds through
// libxml2. The first fatal error wins over earlier recoverable ones; warnings are ignored.
// libxml2 reports running out of memory, and a text node over its size limit, as a plain
// error, but stops parsing there: the "Extra content" error that follows is only its echo,
// so that one counts as fatal too.
void OnParseError(void* userData, xmlErrorPtr error) noexcept
{
    try {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
        auto* state = ctxt ? static_cast<TParseState*>(ctxt->_private) : nullptr;
        TParseFailure* failure = state ? &state->failure : nullptr;
        if (!failure || !error || error->level < XML_ERR_ERROR)
            return;
        bool fatal = error->level == XML_ERR_FATAL || error->code == XML_ERR_NO_MEMORY;
        if (failure->any && (failure->fatal || !fatal))
            return;
        failure->any = true;
        failure->fatal = fatal;
        failure->reason = TrimmedMessage(error->message);
        failure->line = error->line;
        failure->source = SourceLineAt(ctxt->input);
    } catch (...) {
        // Out of memory while recording: the load still fails, with a shorter message.
    }
}

[[noreturn]] void ThrowParseError(const std::string& reasonUtf8, int line, const std::string& sourceUtf8)
{
    throw EDOMParseError(DOMParseErrorMessage(Utf8ToAnsi(reasonUtf8), line, Utf8ToAnsi(sourceUtf8)));
}

constexpr const char* kNotARegularFile = "Not a regular file";

[[noreturn]] void ThrowOpenError(const std::string& path, int errorCode)
{
    const char* text = ::strerrordesc_np(errorCode);
    ThrowParseError("Cannot open file \"" + path + "\": " + (text ? text : "error " + std::to_string(errorCode)), 0, {});
}

bool IsBlank(const xmlChar* s)
{
    for (; s && *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
            return false;
    return true;
}

// The parser keeps some white-space-only text nodes whatever its options say (those beside
// other text, such as the blanks of <EGN>  </EGN>); they are all dropped, each element's as
// the parser closes it, while its children are still in the processor's caches.
void DropBlankChildren(xmlNode* parent)
{
    for (xmlNode* child = parent->children; child;) {
        xmlNode* next = child->next;
        if (child->type == XML_TEXT_NODE && IsBlank(child->content)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
}

// The elements of an entity's declaration are left as they are: the parser builds them in a
// context of its own, and they belong to the declaration, not to the document's tree.
void OnEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    xmlNode* element = ctxt->node;
    xmlSAX2EndElementNs(ctx, localname, prefix, URI);
    const auto* state = static_cast<const TParseState*>(ctxt->_private);
    if (element && state && state->document == ctxt)
        DropBlankChildren(element);
}

class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : m_fd(fd) {}
    ~TFileDescriptor() { ::close(m_fd); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

struct TCtxtDeleter {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
struct TDocDeleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

} // namespace

// ---- the loaded tree ----

// Owns one libxml2 tree. Nodes removed through the binding move under a holder element that
// is not in the tree, so node objects that still view them stay valid until the end.
class TXMLDocumentData {
public:
    explicit TXMLDocumentData(std::unique_ptr<xmlDoc, TDocDeleter> doc) : m_doc(std::move(doc)) {}
    ~TXMLDocumentData()
    {
        // The holder's names live in the document's dictionary: free it first.
        if (m_removed)
            xmlFreeNode(m_removed);
    }
    TXMLDocumentData(const TXMLDocumentData&) = delete;
    TXMLDocumentData& operator=(const TXMLDocumentData&) = delete;

    xmlDoc* Doc() const noexcept { return m_doc.get(); }
    void PrepareRemoval()
    {
        if (!m_removed)
            m_removed = Checked(xmlNewDocNode(Doc(), nullptr, BAD_CAST "removed", nullptr));
    }
    // An unlinked element; PrepareRemoval must have been called.
    void KeepRemoved(xmlNode* element) noexcept { xmlAddChild(m_removed, element); }

    // Every element name of a document with a dictionary is in it: the parser and
    // xmlNewDocNode put them there. Then true, with interned the dictionary's copy of name,
    // or null when it has none (so no element has that name); false without a dictionary.
    bool Interned(std::string_view name, const xmlChar*& interned)
    {
        xmlDict* dict = Doc()->dict;
        if (!dict || name.size() > 1000)
            return false;
        // The element names of a card file are few and asked for again and again: the copy
        // found for a name's text is kept, and a text at the same place with the same bytes
        // has it too.
        const std::size_t at = (reinterpret_cast<std::uintptr_t>(name.data()) >> 3) % m_interned.size();
        TInternedName& slot = m_interned[at];
        if (slot.text == name.data() && slot.size == name.size() &&
            std::memcmp(slot.name, name.data(), name.size()) == 0) {
            interned = slot.name;
            return true;
        }
        interned = xmlDictExists(dict, reinterpret_cast<const xmlChar*>(name.data()), static_cast<int>(name.size()));
        if (interned)
            slot = {name.data(), name.size(), interned};
        return true;
    }

private:
    struct TInternedName {
        const char* text = nullptr;
        std::size_t size = 0;
        const xmlChar* name = nullptr;
    };

    std::unique_ptr<xmlDoc, TDocDeleter> m_doc;
    xmlNode* m_removed = nullptr;
    std::array<TInternedName, 128> m_interned{};
};

namespace {

// The test of a child list's lookup of name, by the rule of MatchesTag. A name without a
// colon can only be a local name, and the most lookups are of such names: in a document with
// a dictionary they compare the dictionary's copy of the name with each child's, else the
// name's bytes up to the first that differs.
class TChildMatcher {
public:
    TChildMatcher(TXMLDocumentData& doc, const xmlNode* owner, std::string_view name)
        : m_name(name), m_namespaceURI(NamespaceURIOf(owner)), m_local(name.find(':') == std::string_view::npos)
    {
        if (m_local)
            m_byPointer = doc.Interned(name, m_interned);
    }
    bool operator()(const xmlNode* child) const
    {
        if (!m_local)
            return MatchesTag(child, m_name, m_namespaceURI);
        return child->type == XML_ELEMENT_NODE &&
               (m_byPointer ? child->name == m_interned : NameEquals(child->name, m_name)) &&
               (m_namespaceURI.empty() || EqualsIgnoreAsciiCase(NamespaceURIOf(child), m_namespaceURI));
    }

private:
    std::string_view m_name;
    std::string_view m_namespaceURI;
    bool m_local;
    bool m_byPointer = false;
    const xmlChar* m_interned = nullptr;
};

std::shared_ptr<TXMLDocumentData> ParseFile(const std::string& path)
{
    xmlInitParser();
    // Opened without blocking: a FIFO without a writer (or a device) would otherwise hold the
    // window for ever in open(). Only a regular file is read; the descriptor blocks again after.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        ThrowOpenError(path, errno);
    TFileDescriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        ThrowOpenError(path, errno);
    if (S_ISDIR(info.st_mode))
        ThrowOpenError(path, EISDIR);
    if (!S_ISREG(info.st_mode))
        ThrowParseError("Cannot open file \"" + path + "\": " + kNotARegularFile, 0, {});
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        ThrowOpenError(path, errno);

    std::unique_ptr<xmlParserCtxt, TCtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw DOMException(kParserNotCreated);
    TParseState state;
    state.document = ctxt.get();
    ctxt->_private = &state;
    ctxt->sax->serror = &OnParseError;
    ctxt->sax->endElementNs = &OnEndElement;

    // No entity substitution, no DTD loading, no network: the parser reads this file alone.
    // Dropping blanks while parsing saves time and memory; it keeps some, which
    // OnEndElement removes. A short text is kept inside its node rather than in
    // a block of its own (libxml2 reads, writes and frees it as any text): most card values
    // are a few characters, and reading them then touches half the memory.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT;
    std::unique_ptr<xmlDoc, TDocDeleter> doc(xmlCtxtReadFd(ctxt.get(), file.Get(), path.c_str(), nullptr, options));
    // A namespace error (an undeclared prefix) leaves the tree well-formed to libxml2, but
    // its names could not be matched as the binding matches them: refuse it as well.
    if (!doc || !ctxt->wellFormed || !ctxt->nsWellFormed) {
        const TParseFailure& failure = state.failure;
        if (!failure.any)
            ThrowParseError("Cannot read file \"" + path + "\"", 0, {});
        ThrowParseError(failure.reason, failure.line, failure.source);
    }
    return std::make_shared<TXMLDocumentData>(std::move(doc));
}

std::shared_ptr<TXMLDocumentData> NewEmptyDocument()
{
    std::unique_ptr<xmlDoc, TDocDeleter> doc(Checked(xmlNewDoc(BAD_CAST "1.0")));
    return std::make_shared<TXMLDocumentData>(std::move(doc));
}

} // namespace

std::string DOMParseErrorMessage(const std::string& reason, int line, const std::string& srcText)
{
    return reason + "\r\n" + "Line" + ": " + std::to_string(line) + "\r\n" + srcText.substr(0, kSourceChars);
}

// ---- TXMLNodeList ----

TXMLNodeList::TXMLNodeList(std::shared_ptr<TXMLDocumentData> doc, xmlNode* owner)
    : m_doc(std::move(doc)), m_owner(owner)
{
}

TXMLNodeList::~TXMLNodeList() = default;

int TXMLNodeList::GetCount()
{
    return static_cast<int>(Children().size());
}

std::shared_ptr<IXMLNode> TXMLNodeList::Get(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= Children().size())
        throw EListError(ListIndexOutOfBounds(index));
    return At(static_cast<std::size_t>(index));
}

std::shared_ptr<IXMLNode> TXMLNodeList::GetNode(std::string_view name)
{
    return At(IndexOrAdd(name));
}

std::size_t TXMLNodeList::IndexOrAdd(std::string_view name)
{
    const std::size_t index = IndexOf(name);
    if (index != kNotFound)
        return index;
    AddElement(name, -1);
    return m_children.size() - 1;
}

std::shared_ptr<TXMLNode> TXMLNodeList::FindNode(std::string_view name)
{
    const std::size_t index = IndexOf(name);
    return index == kNotFound ? nullptr : At(index);
}

std::size_t TXMLNodeList::IndexOf(std::string_view name)
{
    const TChildMatcher matches(*m_doc, m_owner, name);
    const auto& children = Children();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (matches(children[i].dom))
            return i;
    return kNotFound;
}

void TXMLNodeList::Build()
{
    std::vector<TChild> children;
    if (HoldsChildren(m_owner)) {
        std::size_t count = 0;
        for (xmlNode* child = m_owner->children; child; child = child->next)
            ++count;
        children.reserve(count);
        for (xmlNode* child = m_owner->children; child; child = child->next)
            children.push_back({child, nullptr});
    }
    m_children = std::move(children);
    m_built = true;
}


const std::shared_ptr<TXMLNode>& TXMLNodeList::At(std::size_t index)
{
    TChild& child = m_children[index];
    if (!child.node)
        child.node = TXMLNode::Create(ClassOf(child.dom), {m_doc, child.dom});
    return child.node;
}

void TXMLNodeList::RegisterChildClass(std::string_view tag, TXMLNodeClass cls)
{
    for (auto& entry : m_classes) {
        if (entry.tag == tag) {
            entry.cls = cls;
            return;
        }
    }
    m_classes.push_back({std::string(tag), std::string(NamespaceURIOf(m_owner)), cls});
}

TXMLNodeClass TXMLNodeList::ClassOf(const xmlNode* child) const
{
    for (const auto& entry : m_classes)
        if (MatchesTag(child, entry.tag, entry.namespaceURI))
            return entry.cls;
    return &TXMLNode::New<TXMLNode>;
}

std::shared_ptr<TXMLNode> TXMLNodeList::AddElement(std::string_view tag, int index)
{
    xmlNode* element = Checked(xmlNewDocNode(m_doc->Doc(), NamespaceOf(m_owner), BAD_CAST std::string(tag).c_str(), nullptr));
    return Attach(element, index);
}

std::shared_ptr<TXMLNode> TXMLNodeList::Attach(xmlNode* child, int index)
{
    std::size_t pos = 0;
    std::shared_ptr<TXMLNode> node;
    try {
        const auto& children = Children();
        pos = index < 0 || static_cast<std::size_t>(index) >= children.size() ? children.size()
                                                                                : static_cast<std::size_t>(index);
        node = TXMLNode::Create(ClassOf(child), {m_doc, child});
        m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(pos), TChild{child, node});
    } catch (...) {
        xmlFreeNode(child);
        throw;
    }
    if (pos + 1 < m_children.size())
        xmlAddPrevSibling(m_children[pos + 1].dom, child);
    else
        xmlAddChild(m_owner, child);
    for (auto& itemIndex : m_itemIndexes)
        AddToItemIndex(*itemIndex, pos, node);
    return node;
}

bool TXMLNodeList::IsItem(const TItemIndex& index, const TXMLNode& node)
{
    const xmlNode* n = node.DOMNode();
    return n->type == XML_ELEMENT_NODE && AsView(n->name) == index.tag && index.isItem(node);
}

bool TXMLNodeList::IsItemAt(const TItemIndex& index, std::size_t child)
{
    const xmlNode* n = m_children[child].dom;
    return n->type == XML_ELEMENT_NODE && AsView(n->name) == index.tag && index.isItem(*At(child));
}

void TXMLNodeList::AddToItemIndex(TItemIndex& index, std::size_t pos, const std::shared_ptr<TXMLNode>& node) noexcept
{
    if (!index.built || !IsItem(index, *node))
        return;
    try {
        // Items keep document order: the new one goes after the items that precede it.
        std::size_t before = index.items.size();
        if (pos + 1 < m_children.size()) {
            before = 0;
            for (std::size_t i = 0; i < pos; ++i)
                before += IsItemAt(index, i) ? 1 : 0;
        }
        index.items.insert(index.items.begin() + static_cast<std::ptrdiff_t>(before), node);
    } catch (...) {
        // Out of memory: the index is built again on its next use.
        index.built = false;
        index.items.clear();
    }
}

TXMLNodeList::TItemIndex& TXMLNodeList::ItemIndex(std::string_view itemTag, bool (*isItem)(const TXMLNode&))
{
    for (auto& index : m_itemIndexes)
        if (index->tag == itemTag && index->isItem == isItem)
            return *index;
    m_itemIndexes.push_back(std::make_unique<TItemIndex>(TItemIndex{std::string(itemTag), isItem, false, {}}));
    return *m_itemIndexes.back();
}

std::vector<std::shared_ptr<TXMLNode>>& TXMLNodeList::Items(TItemIndex& index)
{
    if (!index.built) {
        std::vector<std::shared_ptr<TXMLNode>> items;
        const std::size_t count = Children().size();
        for (std::size_t i = 0; i < count; ++i)
            if (IsItemAt(index, i))
                items.push_back(At(i));
        index.items = std::move(items);
        index.built = true;
    }
    return index.items;
}

template <class Pred>
void TXMLNodeList::RemoveChildren(Pred remove)
{
    Children();
    m_doc->PrepareRemoval();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (remove(i)) {
            xmlUnlinkNode(m_children[i].dom);
            m_doc->KeepRemoved(m_children[i].dom);
        } else {
            if (kept != i)
                m_children[kept] = std::move(m_children[i]);
            ++kept;
        }
    }
    m_children.resize(kept);
    for (auto& index : m_itemIndexes)
        std::erase_if(index->items, [&](const auto& n) { return n->DOMNode()->parent != m_owner; });
}

// ---- TXMLNode ----

TXMLNode::TXMLNode(const TXMLNodeInit& init) : m_doc(init.doc), m_node(init.node) {}

TXMLNode::TXMLNode(const TXMLNodeInit& init, std::shared_ptr<TXMLNodeList> childNodes)
    : m_doc(init.doc), m_node(init.node), m_childNodes(std::move(childNodes))
{
}

TXMLNode::~TXMLNode() = default;

std::shared_ptr<TXMLNode> TXMLNode::Create(TXMLNodeClass cls, const TXMLNodeInit& init)
{
    std::shared_ptr<TXMLNode> node = cls(init);
    node->AfterConstruction();
    return node;
}

TNodeType TXMLNode::GetNodeType() const
{
    switch (m_node->type) {
    case XML_ELEMENT_NODE: return TNodeType::ntElement;
    case XML_ATTRIBUTE_NODE: return TNodeType::ntAttribute;
    case XML_TEXT_NODE: return TNodeType::ntText;
    case XML_CDATA_SECTION_NODE: return TNodeType::ntCData;
    case XML_ENTITY_REF_NODE: return TNodeType::ntEntityRef;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL: return TNodeType::ntEntity;
    case XML_PI_NODE: return TNodeType::ntProcessingInstr;
    case XML_COMMENT_NODE: return TNodeType::ntComment;
    case XML_DOCUMENT_NODE: return TNodeType::ntDocument;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return TNodeType::ntDocType;
    case XML_DOCUMENT_FRAG_NODE: return TNodeType::ntDocFragment;
    case XML_NOTATION_NODE: return TNodeType::ntNotation;
    default: return TNodeType::ntReserved;
    }
}

std::string TXMLNode::GetNodeName() const
{
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
        if (m_node->ns && m_node->ns->prefix)
            return std::string(AsView(m_node->ns->prefix)) + ":" + std::string(AsView(m_node->name));
        return std::string(AsView(m_node->name));
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE: return "#document";
    default: return std::string(AsView(m_node->name));
    }
}

std::string TXMLNode::GetLocalName() const
{
    return m_node->type == XML_ELEMENT_NODE ? std::string(AsView(m_node->name)) : std::string();
}

std::string TXMLNode::GetNamespaceURI() const
{
    return std::string(NamespaceURIOf(m_node));
}

bool TXMLNode::HasChildNodes() const
{
    return HoldsChildren(m_node) && m_node->children != nullptr;
}

std::shared_ptr<IXMLNodeList> TXMLNode::GetChildNodes()
{
    ChildList();
    return m_childNodes;
}

void TXMLNode::MakeChildList()
{
    m_childNodes = std::make_shared<TXMLNodeList>(m_doc, m_node);
}

std::shared_ptr<TXMLNodeList> TXMLNode::SharedChildList(TXMLNode& node)
{
    node.ChildList();
    return node.m_childNodes;
}

void TXMLNode::RegisterChildNode(std::string_view tag, TXMLNodeClass cls)
{
    ChildList().RegisterChildClass(tag, cls);
}

xmlNode* TXMLNode::TextNodeOf(TXMLDocumentData& doc, xmlNode* element, TXMLNodeList* children)
{
    if (!element->children) {
        xmlNode* text = Checked(xmlNewDocText(doc.Doc(), BAD_CAST ""));
        if (children)
            children->Attach(text, -1);
        else
            xmlAddChild(element, text);
        return text;
    }
    if (element->children == element->last && element->children->type == XML_TEXT_NODE)
        return element->children;
    throw EXMLDocError(kNotSingleTextNode);
}

xmlNode* TXMLNode::TextTarget()
{
    if (m_node->type == XML_ELEMENT_NODE)
        return TextNodeOf(*m_doc, m_node, m_childNodes.get());
    return IsTextLike(m_node) ? m_node : nullptr;
}

std::u16string TXMLNode::GetText()
{
    xmlNode* target = TextTarget();
    return target ? Utf8ToWide(ContentOf(target)) : std::u16string();
}

TNodeValue TXMLNode::GetNodeValue()
{
    std::u16string text = GetText();
    if (text.empty())
        return std::nullopt;
    return text;
}

void TXMLNode::SetNodeValue(const std::u16string& value)
{
    xmlNode* target = TextTarget();
    if (!target)
        throw EXMLDocError(kNotSingleTextNode);
    // On a text node this stores the characters as they are; nothing is parsed as markup.
    xmlNodeSetContent(target, BAD_CAST WideToUtf8(value).c_str());
}

std::shared_ptr<TXMLNode> TXMLNode::ChildNode(std::string_view tag)
{
    TXMLNodeList& list = ChildList();
    return list.At(list.IndexOrAdd(tag));
}

TXMLNode* TXMLNode::ChildTarget(std::string_view tag, xmlNode*& textNode)
{
    // Until the child list is built no child has a node object, and the list would hold the
    // children in the tree's order: the tree alone is searched, and no list is made for it.
    if ((!m_childNodes || !m_childNodes->m_built) && HoldsChildren(m_node)) {
        const TChildMatcher matches(*m_doc, m_node, tag);
        for (xmlNode* child = m_node->children; child; child = child->next) {
            if (matches(child)) {
                textNode = TextNodeOf(*m_doc, child, nullptr);
                return nullptr;
            }
        }
    }
    TXMLNodeList& list = ChildList();
    const TXMLNodeList::TChild& child = list.m_children[list.IndexOrAdd(tag)];
    if (child.node)
        return child.node.get();
    // Without a node object the child has no child list either.
    textNode = TextNodeOf(*m_doc, child.dom, nullptr);
    return nullptr;
}

std::u16string TXMLNode::ChildText(std::string_view tag)
{
    xmlNode* text = nullptr;
    if (TXMLNode* node = ChildTarget(tag, text))
        return node->GetText();
    return Utf8ToWide(ContentOf(text));
}

TNodeValue TXMLNode::ChildValue(std::string_view tag)
{
    std::u16string text = ChildText(tag);
    if (text.empty())
        return std::nullopt;
    return text;
}

void TXMLNode::SetChildValue(std::string_view tag, const std::u16string& value)
{
    xmlNode* text = nullptr;
    if (TXMLNode* node = ChildTarget(tag, text))
        return node->SetNodeValue(value);
    xmlNodeSetContent(text, BAD_CAST WideToUtf8(value).c_str());
}

// ---- TXMLNodeCollection ----

TXMLNodeCollection::TXMLNodeCollection(TXMLNode& host, TItemTest isItem, std::string_view itemTag)
    : TXMLNode({host.m_doc, host.m_node}, SharedChildList(host)), m_itemTag(itemTag), m_isItem(isItem)
{
}

std::vector<std::shared_ptr<TXMLNode>>& TXMLNodeCollection::ItemList()
{
    if (!m_index)
        m_index = &ChildList().ItemIndex(m_itemTag, m_isItem);
    return ChildList().Items(*m_index);
}

int TXMLNodeCollection::GetCount()
{
    return static_cast<int>(ItemList().size());
}

std::shared_ptr<IXMLNode> TXMLNodeCollection::GetNode(int index)
{
    return ItemAt(index);
}

std::shared_ptr<TXMLNode> TXMLNodeCollection::ItemAt(int index)
{
    auto& items = ItemList();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
        throw EListError(ListIndexOutOfBounds(index));
    return items[index];
}

std::shared_ptr<TXMLNode> TXMLNodeCollection::AddItem()
{
    return ChildList().AddElement(m_itemTag, -1);
}

std::shared_ptr<TXMLNode> TXMLNodeCollection::InsertItem(int index)
{
    if (index < -1 || index > ChildList().GetCount())
        throw EListError(ListIndexOutOfBounds(index));
    return ChildList().AddElement(m_itemTag, index);
}

void TXMLNodeCollection::Clear()
{
    ItemList();
    TXMLNodeList::TItemIndex& index = *m_index;
    TXMLNodeList& list = ChildList();
    list.RemoveChildren([&](std::size_t i) { return list.IsItemAt(index, i); });
}

void TXMLNodeCollection::Delete(int index)
{
    std::shared_ptr<TXMLNode> item = ItemAt(index);
    TXMLNodeList& list = ChildList();
    list.RemoveChildren([&](std::size_t i) { return list.m_children[i].dom == item->DOMNode(); });
}

int TXMLNodeCollection::Remove(const std::shared_ptr<IXMLNode>& node)
{
    auto& items = ItemList();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (static_cast<IXMLNode*>(items[i].get()) == node.get()) {
            Delete(static_cast<int>(i));
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---- TXMLDocument ----

TXMLDocument::TXMLDocument() = default;

TXMLDocument::~TXMLDocument() = default;

void TXMLDocument::LoadFromFile(const std::string& fileName)
{
    SetActive(false);
    if (!fileName.empty())
        m_fileName = fileName;
    if (m_fileName.empty())
        throw EXMLDocError(kFileNameCannotBeBlank);
    SetActive(true);
}

void TXMLDocument::SetActive(bool value)
{
    if (!value) {
        m_docNode.reset();
        m_data.reset();
    } else if (!m_data) {
        m_data = m_fileName.empty() ? NewEmptyDocument() : ParseFile(m_fileName);
    }
}

void TXMLDocument::LeaveToProcessEnd()
{
    // Held through a pointer the program keeps to its end, so the memory stays reachable.
    static auto* const kept = new std::vector<std::shared_ptr<const void>>;
    try {
        kept->reserve(kept->size() + 2);
    } catch (const std::bad_alloc&) {
        SetActive(false); // released here after all
        return;
    }
    kept->push_back(std::move(m_docNode));
    kept->push_back(std::move(m_data));
    m_docNode.reset();
    m_data.reset();
}

TXMLNode& TXMLDocument::DocNode()
{
    SetActive(true);
    if (!m_docNode) {
        auto node = TXMLNode::Create(&TXMLNode::New<TXMLNode>, {m_data, reinterpret_cast<xmlNode*>(m_data->Doc())});
        for (const auto& [tag, cls] : m_bindings)
            node->RegisterChildNode(tag, cls);
        m_docNode = std::move(node);
    }
    return *m_docNode;
}

std::shared_ptr<IXMLNode> TXMLDocument::GetNode()
{
    DocNode();
    return m_docNode;
}

std::shared_ptr<IXMLNode> TXMLDocument::GetDocumentElement()
{
    TXMLNodeList& list = DocNode().ChildList();
    for (std::size_t i = list.Children().size(); i-- > 0;)
        if (list.m_children[i].dom->type == XML_ELEMENT_NODE)
            return list.At(i);
    return nullptr;
}

std::shared_ptr<IXMLNode> TXMLDocument::GetDocBinding(std::string_view tag, TXMLNodeClass cls)
{
    auto binding = std::find_if(m_bindings.begin(), m_bindings.end(), [&](const auto& b) { return b.first == tag; });
    if (binding != m_bindings.end())
        binding->second = cls;
    else
        m_bindings.emplace_back(std::string(tag), cls);
    SetActive(true);
    m_docNode.reset();
    if (!GetDocumentElement())
        DocNode().ChildList().AddElement(tag, -1);
    return GetDocumentElement();
}
