// A strict little XML reader for the tests: it accepts a document only when it is
// well-formed (one root, tags that nest and match, quoted attributes without repeats, no
// raw '<' or stray '&' in text) and counts the elements by name.
#pragma once

#include <map>
#include <string>

namespace orvane::test {

struct XmlSummary {
    std::string error;                    // empty when the document is well-formed
    std::string root;                     // name of the root element
    std::map<std::string, int> elements;  // element name -> how many
    std::map<std::string, std::string> rootAttributes;
};

XmlSummary CheckXml(const std::string& document);

}  // namespace orvane::test
