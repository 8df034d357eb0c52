#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace compactra {

// What went wrong, so that callers can tell bad input from a failing system.
enum class ErrorKind {
    Io,            // the file system refused a read or a write
    Malformed,     // the input is not what it claims to be
    Unsupported,   // the input is valid but uses something we do not handle
    LimitExceeded, // the input asks for more than our safety limits allow
    Cancelled,     // the caller stopped the work
    Exists,        // the name is taken, and the caller asked not to replace it
};

// The one exception type of the engine. `what()` is a description a user can read;
// controllers show it after their banner prefix.
class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& description)
        : std::runtime_error(description)
        , m_kind(kind)
    {
    }

    ErrorKind kind() const { return m_kind; }

private:
    ErrorKind m_kind;
};

// The description a user reads for any failure: the engine's own, or a plain one
// where the standard library's would mean nothing to them ("std::bad_alloc").
inline std::string describe(const std::exception& failure)
{
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return "Not enough memory to process this file";
    return failure.what();
}

} // namespace compactra
