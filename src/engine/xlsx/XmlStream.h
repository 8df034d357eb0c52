#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Expat, fed in pieces, for the parts of a package that may be too large to hold as a
// tree. Element names reach the handler without their namespace prefix (x:row is row)
// so that the usual prefixes, none and any other read the same.
namespace compactra::xlsx {

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // `attributes` alternates names (prefix kept) and values and ends with nullptr.
    virtual void start(std::string_view name, const char** attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view text) = 0;
};

// The part of `name` after its namespace prefix.
std::string_view localName(std::string_view name);

// The value of the attribute whose local name is `name`, or nullptr.
const char* attribute(const char** attributes, std::string_view name);

class XmlStream {
public:
    // `part` names the package part in error descriptions.
    XmlStream(XmlHandler& handler, std::string part);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // Parses the next piece; `last` ends the document. Throws Error(Malformed) for
    // XML that is not well-formed and for any document type declaration.
    void feed(std::span<const std::byte> bytes, bool last);

    struct Parser;

private:
    Parser* m_parser;
};

} // namespace compactra::xlsx
