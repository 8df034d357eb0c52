#include "tools/TextTool.h"

#include "common/Files.h"
#include "common/Trimming.h"
#include "common/Utf8.h"

#include <span>

namespace compactra::text {

namespace fs = std::filesystem;

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// One line through the two per-line patterns: "[ \t]+$" replaced once by nothing,
// then every "[ \t]{2,}" by one space. Appends the result to `out`.
void appendCompactedLine(std::string_view line, std::string& out)
{
    std::size_t end = line.size();
    while (end > 0 && isSpaceOrTab(line[end - 1]))
        --end;
    line = line.substr(0, end);

    std::size_t i = 0;
    while (i < line.size()) {
        if (!isSpaceOrTab(line[i])) {
            const std::size_t start = i;
            while (i < line.size() && !isSpaceOrTab(line[i]))
                ++i;
            out.append(line.substr(start, i - start));
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && isSpaceOrTab(line[i]))
            ++i;
        if (i - start >= 2)
            out.push_back(' ');
        else
            out.push_back(line[start]);
    }
}

std::string readText(const fs::path& path)
{
    std::string text = readWholeFileAsString(path);
    requireValidUtf8(text);
    dropByteOrderMark(text);
    return text;
}

} // namespace

std::string compactTextContent(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool previousBlank = false;
    std::size_t pos = 0;
    // Lines end at LF, CR LF or a lone CR; splitting at all three is the same as
    // unifying them to LF first and splitting at LF.
    for (;;) {
        std::size_t end = text.find_first_of("\r\n", pos);
        const bool last = end == std::string_view::npos;
        if (last)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);

        if (trimWhitespace(line).empty()) {
            if (!previousBlank)
                out.push_back('\n');
            previousBlank = true;
        } else {
            appendCompactedLine(line, out);
            out.push_back('\n');
            previousBlank = false;
        }

        if (last)
            break;
        pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    while (const std::size_t n = trailingWhitespaceLength(out))
        out.resize(out.size() - n);
    return out;
}

std::string compactedFileName(const fs::path& picked)
{
    return picked.filename().stem().string() + "_compressed.txt";
}

std::string downloadFileName(const fs::path& result)
{
    return "Zestpak_" + result.filename().string();
}

std::string readPreview(const fs::path& picked)
{
    const std::string text = readText(picked);
    const std::string_view head = utf16Prefix(text, kPreviewUnits);
    if (head.size() == text.size())
        return text;
    return std::string(head) + "...";
}

CompactResult compactFile(const fs::path& picked, const fs::path& temporaryFolder)
{
    const fs::path output = temporaryFolder / compactedFileName(picked);
    const std::string compacted = compactTextContent(readText(picked));
    writeFileAtomically(output, std::as_bytes(std::span(compacted)));
    return {output, fileLength(output)};
}

fs::path download(const fs::path& result, const fs::path& folder)
{
    const fs::path target = folder / downloadFileName(result);
    copyFileAtomically(result, target);
    return target;
}

} // namespace compactra::text
