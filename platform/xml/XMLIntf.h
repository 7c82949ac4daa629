#pragma once

#include "Exception.h"
#include "Variants.h"

#include <memory>
#include <string>
#include <string_view>

// The interfaces of the XML document binding. Node objects are reference-counted through
// std::shared_ptr; an interface reference keeps its node object, and the node object keeps
// its document, alive. Names and namespace URIs are UTF-8 (libxml2's own form); text values
// are wide text.

enum class TNodeType {
    ntReserved,
    ntElement,
    ntAttribute,
    ntText,
    ntCData,
    ntEntityRef,
    ntEntity,
    ntProcessingInstr,
    ntComment,
    ntDocument,
    ntDocType,
    ntDocFragment,
    ntNotation,
};

class IXMLNodeList;

class IXMLNode {
public:
    virtual ~IXMLNode() = default;

    virtual TNodeType GetNodeType() const = 0;
    // The full name: "prefix:local" for a prefixed element, "#text", "#comment" and so on.
    virtual std::string GetNodeName() const = 0;
    // The part of an element's name after its prefix; empty for other nodes.
    virtual std::string GetLocalName() const = 0;
    // Empty when the element has no namespace.
    virtual std::string GetNamespaceURI() const = 0;
    virtual bool HasChildNodes() const = 0;
    // The child list, built on first use and kept: one node object per child of any type.
    virtual std::shared_ptr<IXMLNodeList> GetChildNodes() = 0;
    // An element's text: an element without children first gets an empty text node; one with
    // anything but a single text node raises EXMLDocError "Element does not contain a single
    // text node". A text, CDATA, comment or processing-instruction node gives its content.
    virtual std::u16string GetText() = 0;
    // GetText with an empty text as Null.
    virtual TNodeValue GetNodeValue() = 0;
    // Writes the text by the same rule as GetText.
    virtual void SetNodeValue(const std::u16string& value) = 0;
};

class IXMLNodeList {
public:
    virtual ~IXMLNodeList() = default;

    virtual int GetCount() = 0;
    // EListError "List index out of bounds (%d)" when index is not below the count.
    virtual std::shared_ptr<IXMLNode> Get(int index) = 0;
    // The first child element whose full name, or else local name, is name (and whose
    // namespace is the owner's when the owner has one). A missing one is created empty in
    // the owner's namespace, appended after every existing child, and stays in the document.
    virtual std::shared_ptr<IXMLNode> GetNode(std::string_view name) = 0;
};

// A repeated child element read as a list of items; it is a second view of its host element.
class IXMLNodeCollection : public virtual IXMLNode {
public:
    virtual int GetCount() = 0;
    // EListError "List index out of bounds (%d)" when index is below 0 or not below the count.
    virtual std::shared_ptr<IXMLNode> GetNode(int index) = 0;
    // Removes every item from the document.
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    // Removes the node when it is an item; its former index, or -1.
    virtual int Remove(const std::shared_ptr<IXMLNode>& node) = 0;
};

// The interface cast of a node reference: EIntfCastError "Interface not supported" when the
// node object does not implement To. A null reference stays null.
template <class To, class From>
std::shared_ptr<To> IntfCast(const std::shared_ptr<From>& from)
{
    if (!from)
        return nullptr;
    if (auto to = std::dynamic_pointer_cast<To>(from))
        return to;
    throw EIntfCastError(kInterfaceNotSupported);
}
