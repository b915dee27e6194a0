// A strict reader of the XML the JUnit reporter writes, for its tests: it refuses anything that is
// not well-formed (unbalanced or mismatched tags, a raw & or <, an unknown entity, a character XML
// cannot carry, bytes that are no UTF-8, a duplicate attribute) and answers the element tree with
// references resolved. No DTDs, processing instructions beyond the declaration, or namespaces.
#ifndef TEXTSTASH_TESTS_VALIDATE_XML_H
#define TEXTSTASH_TESTS_VALIDATE_XML_H

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace validate_test {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text; // all character data directly inside, concatenated
    std::vector<XmlElement> children;

    // The attribute's value; throws std::out_of_range when there is none.
    const std::string &attribute(const std::string &key) const;
    bool hasAttribute(const std::string &key) const;
    // The children called `child_name`.
    std::vector<const XmlElement *> all(const std::string &child_name) const;
};

struct XmlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The root element of `document`; throws XmlError naming the first fault and its offset.
XmlElement parseXml(const std::string &document);

} // namespace validate_test

#endif
