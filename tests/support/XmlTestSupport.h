#pragma once

#include "XMLIntf.h"

#include <memory>
#include <string>
#include <vector>

// The names of a node's children in document order ("#text", "#comment" for those nodes).
// For the tests of the XML binding and of the card model, which link it.
inline std::vector<std::string> ChildNames(const std::shared_ptr<IXMLNode>& node)
{
    std::vector<std::string> names;
    auto children = node->GetChildNodes();
    for (int i = 0; i < children->GetCount(); ++i)
        names.push_back(children->Get(i)->GetNodeName());
    return names;
}
