#pragma once

#include "Exception.h"
#include "XMLIntf.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The XML document binding over libxml2: a document component, node objects that view the
// nodes of its tree, child lists and collections of repeated elements.

struct _xmlNode;

inline constexpr const char* kFileNameCannotBeBlank = "FileName cannot be blank";
inline constexpr const char* kNotSingleTextNode = "Element does not contain a single text node";

class EXMLDocError : public Exception {
public:
    explicit EXMLDocError(const std::string& m) : Exception("EXMLDocError", m) {}
};

// A card file that cannot be opened or is not well-formed.
class EDOMParseError : public Exception {
public:
    explicit EDOMParseError(const std::string& m) : Exception("EDOMParseError", m) {}
};

// The XML parser cannot be set up.
class DOMException : public Exception {
public:
    explicit DOMException(const std::string& m) : Exception("DOMException", m) {}
};

// The parse error's message: the reason, CR LF, "Line: " and the line number, CR LF, and the
// first 40 characters of the source text of that line. All three are code page 1251 text.
std::string DOMParseErrorMessage(const std::string& reason, int line, const std::string& srcText);

class TXMLDocumentData;
class TXMLNode;
class TXMLNodeCollection;

// What a node object views: a node of one loaded document, which it keeps alive.
struct TXMLNodeInit {
    std::shared_ptr<TXMLDocumentData> doc;
    _xmlNode* node;
};

// A node class: makes the object (without its construction step, which Create runs).
using TXMLNodeClass = std::shared_ptr<TXMLNode> (*)(const TXMLNodeInit&);

// The child list of one node: built from the document on first use, then kept in step with
// every child added or removed through the binding. A child's node object is made when the
// child is first reached through the list and kept from then on, so every child has one node
// object, and a child nobody asks for costs no object.
class TXMLNodeList final : public IXMLNodeList {
public:
    TXMLNodeList(std::shared_ptr<TXMLDocumentData> doc, _xmlNode* owner);
    ~TXMLNodeList() override;
    TXMLNodeList(const TXMLNodeList&) = delete;
    TXMLNodeList& operator=(const TXMLNodeList&) = delete;

    int GetCount() override;
    std::shared_ptr<IXMLNode> Get(int index) override;
    std::shared_ptr<IXMLNode> GetNode(std::string_view name) override;

    // The first child matching name, as GetNode finds it; null when there is none.
    std::shared_ptr<TXMLNode> FindNode(std::string_view name);

private:
    friend class TXMLNode;
    friend class TXMLNodeCollection;
    friend class TXMLDocument;
    struct TChildClass {
        std::string tag;
        std::string namespaceURI; // the owner's, taken at registration
        TXMLNodeClass cls;
    };
    // The items of one collection over the owner, in document order.
    struct TItemIndex {
        std::string tag;
        bool (*isItem)(const TXMLNode&);
        bool built = false;
        std::vector<std::shared_ptr<TXMLNode>> items;
    };
    struct TChild {
        _xmlNode* dom;
        std::shared_ptr<TXMLNode> node; // null until the child is first reached
    };
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

    const std::vector<TChild>& Children()
    {
        if (!m_built)
            Build();
        return m_children;
    }
    void Build();
    // The node object of the child at index (below the count), made on first use.
    const std::shared_ptr<TXMLNode>& At(std::size_t index);
    // The index of the first child matching name, or kNotFound.
    std::size_t IndexOf(std::string_view name);
    // The index of the first child matching name, appending a new empty element named name
    // when there is none, as GetNode does.
    std::size_t IndexOrAdd(std::string_view name);
    void RegisterChildClass(std::string_view tag, TXMLNodeClass cls);
    TXMLNodeClass ClassOf(const _xmlNode* child) const;
    // A new empty element named tag in the owner's namespace, placed before the child at
    // index, or appended when index is -1 or not below the count.
    std::shared_ptr<TXMLNode> AddElement(std::string_view tag, int index);
    // Places a new, unlinked child (taking it over) as AddElement places an element, and
    // gives it its node object. Not for a text node beside another text node.
    std::shared_ptr<TXMLNode> Attach(_xmlNode* child, int index);
    static bool IsItem(const TItemIndex& index, const TXMLNode& node);
    // The same for the child at index, whose node object is made only when its element
    // could be an item.
    bool IsItemAt(const TItemIndex& index, std::size_t child);
    void AddToItemIndex(TItemIndex& index, std::size_t pos, const std::shared_ptr<TXMLNode>& node) noexcept;
    // Unlinks the children for which remove(index) is true from the document, in one pass.
    template <class Pred> void RemoveChildren(Pred remove);

    TItemIndex& ItemIndex(std::string_view itemTag, bool (*isItem)(const TXMLNode&));
    std::vector<std::shared_ptr<TXMLNode>>& Items(TItemIndex& index);

    std::shared_ptr<TXMLDocumentData> m_doc;
    _xmlNode* m_owner;
    std::vector<TChildClass> m_classes;
    bool m_built = false;
    std::vector<TChild> m_children;
    std::vector<std::unique_ptr<TItemIndex>> m_itemIndexes;
};

// The view of one document node. Its child classes are registered in AfterConstruction,
// which runs once, before any child is reached.
class TXMLNode : public virtual IXMLNode {
public:
    explicit TXMLNode(const TXMLNodeInit& init);
    ~TXMLNode() override;
    TXMLNode(const TXMLNode&) = delete;
    TXMLNode& operator=(const TXMLNode&) = delete;

    template <class T>
    static std::shared_ptr<TXMLNode> New(const TXMLNodeInit& init)
    {
        return std::make_shared<T>(init);
    }
    // Makes a node object of class cls and runs its construction step.
    static std::shared_ptr<TXMLNode> Create(TXMLNodeClass cls, const TXMLNodeInit& init);

    TNodeType GetNodeType() const override;
    std::string GetNodeName() const override;
    std::string GetLocalName() const override;
    std::string GetNamespaceURI() const override;
    bool HasChildNodes() const override;
    std::shared_ptr<IXMLNodeList> GetChildNodes() override;
    std::u16string GetText() override;
    TNodeValue GetNodeValue() override;
    void SetNodeValue(const std::u16string& value) override;

    _xmlNode* DOMNode() const noexcept { return m_node; }

    // The node object of the child element named tag, found or created as
    // GetChildNodes()->GetNode(tag) finds or creates it.
    std::shared_ptr<TXMLNode> ChildNode(std::string_view tag);
    // The text, value and text setter of the child element named tag, which is found or
    // created as GetChildNodes()->GetNode(tag) finds or creates it and read or written by the
    // same rule as its GetText, GetNodeValue and SetNodeValue; a child that has no node object
    // yet gets none, so reading leaves costs no objects.
    std::u16string ChildText(std::string_view tag);
    TNodeValue ChildValue(std::string_view tag);
    void SetChildValue(std::string_view tag, const std::u16string& value);

protected:
    virtual void AfterConstruction() {}
    // Child elements matching tag (in this node's namespace) get node objects of class cls.
    void RegisterChildNode(std::string_view tag, TXMLNodeClass cls);
    // A collection over this node's element whose items are the children named itemTag
    // whose node objects implement TItem.
    template <class TList, class TItem>
    std::shared_ptr<TList> CreateCollection(std::string_view itemTag)
    {
        auto isItem = [](const TXMLNode& node) { return dynamic_cast<const TItem*>(&node) != nullptr; };
        return std::make_shared<TList>(*this, +isItem, itemTag);
    }

private:
    friend class TXMLNodeCollection;
    friend class TXMLDocument;
    TXMLNode(const TXMLNodeInit& init, std::shared_ptr<TXMLNodeList> childNodes);
    TXMLNodeList& ChildList()
    {
        if (!m_childNodes)
            MakeChildList();
        return *m_childNodes;
    }
    void MakeChildList();
    static std::shared_ptr<TXMLNodeList> SharedChildList(TXMLNode& node);
    // The single text node of element, by the text rule; children is the element's child
    // list when it has one, which then takes a text node the rule adds.
    static _xmlNode* TextNodeOf(TXMLDocumentData& doc, _xmlNode* element, TXMLNodeList* children);
    // The text node the text rule gives for this node; null for a node it does not apply to.
    _xmlNode* TextTarget();
    // The child element named tag, found or created: its node object when it has one, else
    // the text node the text rule gives for it.
    TXMLNode* ChildTarget(std::string_view tag, _xmlNode*& textNode);

    std::shared_ptr<TXMLDocumentData> m_doc;
    _xmlNode* m_node;
    std::shared_ptr<TXMLNodeList> m_childNodes;
};

// The base of a list of repeated child elements. It has no element of its own: it views its
// host's element and shares the host's child list, so it holds no reference to the host
// object and outlives it safely.
class TXMLNodeCollection : public TXMLNode, public virtual IXMLNodeCollection {
public:
    using TItemTest = bool (*)(const TXMLNode&);
    TXMLNodeCollection(TXMLNode& host, TItemTest isItem, std::string_view itemTag);

    int GetCount() override;
    std::shared_ptr<IXMLNode> GetNode(int index) override;
    void Clear() override;
    void Delete(int index) override;
    int Remove(const std::shared_ptr<IXMLNode>& node) override;

protected:
    // A new empty item appended as the host's last child.
    std::shared_ptr<TXMLNode> AddItem();
    // A new empty item placed before the host's child at index (among all its children), or
    // appended when index is -1 or equals their number; EListError outside -1 to that number.
    std::shared_ptr<TXMLNode> InsertItem(int index);
    // EListError when index is below 0 or not below the count.
    std::shared_ptr<TXMLNode> ItemAt(int index);

private:
    std::vector<std::shared_ptr<TXMLNode>>& ItemList();

    std::string m_itemTag;
    TItemTest m_isItem;
    TXMLNodeList::TItemIndex* m_index = nullptr;
};

// The document component. It starts inactive with no file name; loading a file makes it
// active. Node objects taken from it stay usable after it loads another file or dies.
class TXMLDocument {
public:
    TXMLDocument();
    ~TXMLDocument();
    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;

    // Releases the current document, then parses the file (a path in the file system's
    // encoding). An empty name stands for the last name given: EXMLDocError "FileName cannot
    // be blank" when none was. A file that is missing, unreadable or not well-formed raises
    // EDOMParseError. Never resolves external entities or loads a DTD; drops every text node
    // that holds only white space.
    void LoadFromFile(const std::string& fileName = {});
    const std::string& GetFileName() const noexcept { return m_fileName; }

    bool GetActive() const noexcept { return m_data != nullptr; }
    // Activating loads the file name given last or, without one, makes an empty document;
    // deactivating releases the document.
    void SetActive(bool value);

    // Deactivates the document, handing the loaded tree and its node objects over to the end
    // of the process, which takes all their memory back at once: freeing a large tree node by
    // node costs as much as a good part of its parse. For the program's end only; node objects
    // taken from the document stay valid.
    void LeaveToProcessEnd();

    // The document node (activating the document).
    std::shared_ptr<IXMLNode> GetNode();
    // The last element child of the document node; null when there is none.
    std::shared_ptr<IXMLNode> GetDocumentElement();

    // Binds the document element named tag to cls (replacing an earlier binding of the tag),
    // activates the document, renews its node objects, adds an element named tag when the
    // document has no element, and returns the document element's node object.
    std::shared_ptr<IXMLNode> GetDocBinding(std::string_view tag, TXMLNodeClass cls);

private:
    TXMLNode& DocNode();

    std::string m_fileName;
    std::vector<std::pair<std::string, TXMLNodeClass>> m_bindings;
    std::shared_ptr<TXMLDocumentData> m_data;
    std::shared_ptr<TXMLNode> m_docNode;
};
