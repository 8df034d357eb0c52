#pragma once

// How entry names are encoded (APPNOTE 4.4.4 bit 11, appendix D): UTF-8 under
// general-purpose flag bit 11, IBM code page 437 without it.

#include <cstdint>
#include <string>
#include <string_view>

namespace compactra::zip {

// A stored name as UTF-8. Under the UTF-8 flag the bytes are taken as they are.
// Without it, bytes that already form valid UTF-8 stay (many Unix writers never set
// the flag, and code page 437 text almost never forms multi-byte sequences by
// chance); any other name is read as code page 437.
std::string nameAsUtf8(std::string_view stored, bool utf8Flag);

// The general-purpose flags a written name needs: the UTF-8 flag, unless the
// bytes are not UTF-8 (a file name taken from a disk as it is), which readers
// would otherwise refuse.
std::uint16_t nameFlags(std::string_view name);

} // namespace compactra::zip
