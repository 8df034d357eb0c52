// Outside text through the Text tool's kernels: validation, preview cut, compaction.

#include "common/Error.h"
#include "common/Utf8.h"
#include "tools/TextTool.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        compactra::requireValidUtf8(text);
    } catch (const compactra::Error&) {
        return 0;
    }
    compactra::utf16Prefix(text, 500);
    const std::string once = compactra::text::compactTextContent(text);
    // Compaction is idempotent: a second pass changes nothing.
    if (compactra::text::compactTextContent(once) != once)
        __builtin_trap();
    return 0;
}
