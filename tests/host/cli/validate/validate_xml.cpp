/*
 * Parses a whole document by recursive descent over one shared offset, m_i. parseXml() puts a
 * Reader over the string; document() checks the encoding of all bytes first, so the later steps
 * can copy bytes without decoding them, then steps over the declaration and hands the root to
 * element(), which calls itself for each child. Text and attribute values pass through reference()
 * wherever an & stands. Faults leave through fail(), which reports m_i, so a step that finds one
 * must leave m_i where the message should point.
 */
#include "validate_xml.h"

#include <cstdint>

namespace validate_test {

// The reference points into this element's own vector, so it lasts only as long as the element and
// its attributes stay unchanged.
const std::string &XmlElement::attribute(const std::string &key) const {
    for (const auto &[k, v] : attributes) {
        if (k == key) {
            return v;
        }
    }
    throw std::out_of_range("no attribute " + key + " on <" + name + ">");
}

bool XmlElement::hasAttribute(const std::string &key) const {
    for (const auto &a : attributes) {
        if (a.first == key) {
            return true;
        }
    }
    return false;
}

// Looks at direct children only, in document order, and answers an empty vector when none match.
// The pointers go into `children`: keep the parsed tree in a variable, since calling this on a
// temporary leaves them dangling.
std::vector<const XmlElement *> XmlElement::all(const std::string &child_name) const {
    std::vector<const XmlElement *> out;
    for (const XmlElement &c : children) {
        if (c.name == child_name) {
            out.push_back(&c);
        }
    }
    return out;
}

namespace {

// Shared by raw characters and numeric references, so &#0; is refused just as a raw zero byte is.
bool isXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Expects a value isXmlChar() has accepted; it checks nothing itself. For 0xE9 the two-byte branch
// gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void appendUtf8(uint32_t c, std::string &out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

class Reader {
  public:
    // Keeps a reference, not a copy: the string must outlive the Reader.
    explicit Reader(const std::string &s) : m_s(s) {}

    XmlElement document() {
        checkEncoding();
        // Recognised only at the very first byte, and its contents are not looked at. After
        // leading white space the same declaration reaches element(), where name() refuses the
        // '?'.
        if (m_s.compare(0, 5, "<?xml") == 0) {
            const std::size_t end = m_s.find("?>");
            if (end == std::string::npos) {
                fail("unterminated XML declaration");
            }
            m_i = end + 2;
        }
        skipSpace();
        XmlElement root = element();
        skipSpace();
        // Only white space may follow the root, so a second root or a trailing comment ends here.
        if (m_i != m_s.size()) {
            fail("content after the root element");
        }
        return root;
    }

  private:
    [[noreturn]] void fail(const std::string &what) const {
        throw XmlError(what + " at offset " + std::to_string(m_i));
    }

    // Every byte is well-formed UTF-8 and every character one XML allows.
    void checkEncoding() {
        std::size_t i = 0;
        while (i < m_s.size()) {
            const auto b = static_cast<unsigned char>(m_s[i]);
            // The lead byte gives the sequence's length. 0 marks a byte that cannot lead: a stray
            // continuation byte, 0xC0 and 0xC1, which could only begin overlong forms, or anything
            // above 0xF4.
            std::size_t n = b < 0x80                 ? 1
                            : b >= 0xC2 && b <= 0xDF ? 2
                            : b >= 0xE0 && b <= 0xEF ? 3
                            : b >= 0xF0 && b <= 0xF4 ? 4
                                                     : 0;
            if (n == 0 || i + n > m_s.size()) {
                m_i = i;
                fail("a byte that is no UTF-8");
            }
            // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four
            // bytes. E9 9F B3 starts as 9, becomes 0x25F and ends as 0x97F3.
            uint32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
            for (std::size_t k = 1; k < n; ++k) {
                const auto cb = static_cast<unsigned char>(m_s[i + k]);
                if ((cb & 0xC0) != 0x80) {
                    m_i = i;
                    fail("a byte that is no UTF-8");
                }
                c = (c << 6) | (cb & 0x3F);
            }
            // Smallest character that needs n bytes, indexed by n. It catches overlong forms the
            // lead byte lets through: E0 80 80 decodes to 0, below 0x800.
            const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (c < least[n] || (c >= 0xD800 && c <= 0xDFFF) || !isXmlChar(c)) {
                m_i = i;
                fail("a character XML cannot carry");
            }
            i += n;
        }
    }

    // Near the end compare() sees a shorter piece and answers false, so callers need no bounds
    // check. It would throw if m_i were past the size, which no step lets happen.
    bool at(const char *text) const { return m_s.compare(m_i, std::char_traits<char>::length(text), text) == 0; }
    void skipSpace() {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\n' || m_s[m_i] == '\t' || m_s[m_i] == '\r')) {
            ++m_i;
        }
    }
    // Names are ASCII only; a byte of a longer UTF-8 sequence ends the name or is refused as its
    // start.
    static bool nameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
    static bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    std::string name() {
        if (m_i >= m_s.size() || !nameStart(m_s[m_i])) {
            fail("a name expected");
        }
        const std::size_t start = m_i;
        while (m_i < m_s.size() && nameChar(m_s[m_i])) {
            ++m_i;
        }
        return m_s.substr(start, m_i - start);
    }

    // A reference after '&': an entity or a character reference, appended decoded.
    void reference(std::string &out) {
        const std::size_t end = m_s.find(';', m_i);
        // m_i is on the '&' and stays there until the reference is decoded, so faults point at it.
        // The limit allows 11 characters between & and ;, which stops a raw & from pairing with a
        // semicolon far behind it.
        if (end == std::string::npos || end - m_i > 12) {
            fail("an unterminated reference");
        }
        const std::string ref = m_s.substr(m_i + 1, end - m_i - 1);
        static const std::pair<const char *, char> kEntities[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto &[entity, c] : kEntities) {
            if (ref == entity) {
                out.push_back(c);
                m_i = end + 1;
                return;
            }
        }
        if (ref.size() < 2 || ref[0] != '#') {
            fail("an unknown entity &" + ref + ";");
        }
        const bool hex = ref[1] == 'x';
        const std::string digits = ref.substr(hex ? 2 : 1);
        if (digits.empty() ||
            digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
            fail("a malformed character reference");
        }
        const unsigned long c = std::stoul(digits, nullptr, hex ? 16 : 10);
        // The range is tested before the cast, which would cut a larger value down: where unsigned
        // long has 64 bits, 0x100000041 would pass as 'A'.
        if (c > 0x10FFFF || !isXmlChar(static_cast<uint32_t>(c))) {
            fail("a character reference to a character XML cannot carry");
        }
        appendUtf8(static_cast<uint32_t>(c), out);
        m_i = end + 1;
    }

    std::string attributeValue() {
        if (m_i >= m_s.size() || (m_s[m_i] != '"' && m_s[m_i] != '\'')) {
            fail("an attribute value must be quoted");
        }
        const char quote = m_s[m_i++];
        std::string value;
        while (true) {
            if (m_i >= m_s.size()) {
                fail("an unterminated attribute value");
            }
            const char c = m_s[m_i];
            if (c == quote) {
                ++m_i;
                return value;
            }
            if (c == '<') {
                fail("a raw < in an attribute value");
            }
            if (c == '&') {
                // Decoded characters go straight into the value and are not scanned again: &quot;
                // does not end it, and &#10; stays a line feed where a literal one becomes a
                // space.
                reference(value);
                continue;
            }
            // A reader normalises literal white space in attributes to spaces.
            value.push_back(c == '\n' || c == '\t' || c == '\r' ? ' ' : c);
            ++m_i;
        }
    }

    XmlElement element() {
        if (!at("<")) {
            fail("an element expected");
        }
        ++m_i;
        XmlElement e;
        e.name = name();
        while (true) {
            const std::size_t before = m_i;
            skipSpace();
            if (at("/>")) {
                m_i += 2;
                return e;
            }
            if (at(">")) {
                ++m_i;
                break;
            }
            // Comes after the two closers, which need no space before them; a="1"b="2" is refused
            // here.
            if (m_i == before) {
                fail("white space expected before an attribute");
            }
            std::string key = name();
            if (e.hasAttribute(key)) {
                fail("attribute " + key + " given twice");
            }
            skipSpace();
            if (!at("=")) {
                fail("= expected after attribute " + key);
            }
            ++m_i;
            skipSpace();
            e.attributes.emplace_back(std::move(key), attributeValue());
        }
        // Content up to the matching end tag.
        while (true) {
            if (m_i >= m_s.size()) {
                fail("<" + e.name + "> is never closed");
            }
            // The longer openers must be tried before the plain "<" below, which would take them
            // for a child element.
            if (at("</")) {
                m_i += 2;
                const std::string closing = name();
                if (closing != e.name) {
                    fail("</" + closing + "> closes <" + e.name + ">");
                }
                skipSpace();
                if (!at(">")) {
                    fail("> expected");
                }
                ++m_i;
                return e;
            }
            if (at("<!--")) {
                // The search starts behind the opener, so its own dashes cannot close the comment.
                // Text on both sides joins up: a<!--x-->b gives "ab".
                const std::size_t end = m_s.find("-->", m_i + 4);
                if (end == std::string::npos) {
                    fail("an unterminated comment");
                }
                m_i = end + 3;
                continue;
            }
            if (at("<![CDATA[")) {
                const std::size_t end = m_s.find("]]>", m_i + 9);
                if (end == std::string::npos) {
                    fail("an unterminated CDATA section");
                }
                // Taken literally: &lt; inside the section stays four characters.
                e.text += m_s.substr(m_i + 9, end - m_i - 9);
                m_i = end + 3;
                continue;
            }
            if (at("<")) {
                // The call returns with m_i just behind the child's end. Where the child stood in
                // the text is not kept: <a>x<b/>y</a> has the text "xy". Each nesting level takes
                // a stack frame.
                e.children.push_back(element());
                continue;
            }
            if (at("&")) {
                reference(e.text);
                continue;
            }
            if (at("]]>")) {
                fail("]]> in character data");
            }
            e.text.push_back(m_s[m_i++]);
        }
    }

    const std::string &m_s;
    // Offset of the next unread byte, at most m_s.size().
    std::size_t m_i = 0;
};

} // namespace

XmlElement parseXml(const std::string &document) { return Reader(document).document(); }

} // namespace validate_test
