/*
 * Wraps an expat parser so that package parts can be parsed in pieces, passing element starts,
 * ends and text to an XmlHandler with namespace prefixes stripped. The Parser record is expat's
 * user data: the callbacks reach the handler through it and record failures in it. feed() turns a
 * stopped parse into the handler's own exception, a document-type refusal or a Malformed error
 * naming the part. A handler exception stops the parser, so no later callback runs before feed()
 * rethrows it.
 */
#include "xlsx/XmlStream.h"

#include "common/Error.h"

#include <expat.h>

#include <exception>
#include <limits>

namespace compactra::xlsx {

struct XmlStream::Parser {
    XML_Parser expat = nullptr;
    XmlHandler* handler = nullptr;
    std::string part;
    // Set by onDoctype so that feed() can tell a refused declaration from ordinary malformed XML,
    // since both leave XML_Parse failing.
    bool declaresType = false;
    // A handler's exception, carried past expat's C frames and thrown from feed().
    std::exception_ptr failure;
};

namespace {

template<typename Call>
void guarded(void* data, Call&& call)
{
    auto* parser = static_cast<XmlStream::Parser*>(data);
    // After a failure, callbacks still queued in the same XML_Parse call are ignored, so the
    // handler never sees events past its first exception.
    if (parser->failure)
        return;
    try {
        call(*parser->handler);
    } catch (...) {
        parser->failure = std::current_exception();
        // Not resumable: the current XML_Parse call returns an error, which feed() resolves
        // through `failure`.
        XML_StopParser(parser->expat, XML_FALSE);
    }
}

void onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    guarded(data, [&](XmlHandler& handler) { handler.start(localName(name), attributes); });
}

void onEnd(void* data, const XML_Char* name)
{
    guarded(data, [&](XmlHandler& handler) { handler.end(localName(name)); });
}

void onText(void* data, const XML_Char* text, int length)
{
    guarded(data, [&](XmlHandler& handler) { handler.text({text, static_cast<std::size_t>(length)}); });
}

// No part of a workbook needs a document type, and refusing it keeps entity
// definitions, internal or external, out altogether.
void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    auto* parser = static_cast<XmlStream::Parser*>(data);
    parser->declaresType = true;
    XML_StopParser(parser->expat, XML_FALSE);
}

} // namespace

std::string_view localName(std::string_view name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

const char* attribute(const char** attributes, std::string_view name)
{
    // Attributes come in name/value pairs, so the walk steps by two until the terminating null
    // name, and the first pair whose local name matches wins.
    for (const char** a = attributes; *a; a += 2)
        if (localName(a[0]) == name)
            return a[1];
    return nullptr;
}

XmlStream::XmlStream(XmlHandler& handler, std::string part)
    : m_parser(new Parser{XML_ParserCreate("UTF-8"), &handler, std::move(part)})
{
    // A constructor that throws runs no destructor, so the Parser is freed here by hand.
    if (!m_parser->expat) {
        delete m_parser;
        throw std::bad_alloc();
    }
    XML_SetUserData(m_parser->expat, m_parser);
    XML_SetElementHandler(m_parser->expat, onStart, onEnd);
    XML_SetCharacterDataHandler(m_parser->expat, onText);
    XML_SetStartDoctypeDeclHandler(m_parser->expat, onDoctype);
    XML_SetParamEntityParsing(m_parser->expat, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream()
{
    XML_ParserFree(m_parser->expat);
    delete m_parser;
}

void XmlStream::feed(std::span<const std::byte> bytes, bool last)
{
    // XML_Parse takes an int length, so a larger span goes in pieces: a 3 GiB span is parsed as
    // two pieces of about 1 GiB each and a remainder.
    constexpr std::size_t kPiece = std::numeric_limits<int>::max() / 2;
    // A do-while, so an empty span with `last` still makes the one final call that lets expat
    // check that the document is complete.
    do {
        const std::size_t size = std::min(bytes.size(), kPiece);
        // Only the piece that reaches the end of the span may be marked final.
        const bool final = last && size == bytes.size();
        if (XML_Parse(m_parser->expat, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(size), final) != XML_STATUS_OK) {
            if (m_parser->failure)
                std::rethrow_exception(m_parser->failure);
            if (m_parser->declaresType)
                throw Error(ErrorKind::Malformed, m_parser->part + " declares a document type, which a workbook never does");
            throw Error(ErrorKind::Malformed, m_parser->part + " is not well-formed XML (" + XML_ErrorString(XML_GetErrorCode(m_parser->expat))
                                                  + " at line " + std::to_string(XML_GetCurrentLineNumber(m_parser->expat)) + ")");
        }
        bytes = bytes.subspan(size);
    } while (!bytes.empty());
}

} // namespace compactra::xlsx
