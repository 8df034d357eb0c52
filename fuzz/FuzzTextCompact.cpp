// Outside text through the Text tool's kernels: validation, preview cut, compaction,
// and the streaming compaction fed in pieces cut between characters.

#include "common/Error.h"
#include "common/Utf8.h"
#include "tools/TextTool.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>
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

    // Piece sizes come from the text itself, so each input replays the same way.
    std::string streamed;
    compactra::text::TextCompactor compactor([&](std::string_view made) { streamed.append(made); });
    std::string_view rest = text;
    std::size_t step = 1 + (size > 0 ? data[0] % 13 : 0);
    while (!rest.empty()) {
        std::size_t cut = std::min(rest.size(), step);
        cut = compactra::completeUtf8Length(rest.substr(0, cut));
        if (cut == 0)
            cut = compactra::completeUtf8Length(rest.substr(0, 4)); // one whole character
        compactor.feed(rest.substr(0, cut));
        rest.remove_prefix(cut);
        step = 1 + (step * 7 + 3) % 29;
    }
    compactor.finish();
    if (streamed != once)
        __builtin_trap();
    return 0;
}
