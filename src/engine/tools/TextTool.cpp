#include "tools/TextTool.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "common/TextLines.h"
#include "common/Trimming.h"
#include "common/Utf8.h"

#include <cstdint>
#include <cstring>
#include <span>

namespace compactra::text {

namespace fs = std::filesystem;

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::uint64_t load8(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// 0x80 in each byte of `word` that is a space or a tab, 0 elsewhere; exact, with
// no borrow between bytes.
std::uint64_t spaceOrTabBytes(std::uint64_t word)
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const auto zeroBytes = [](std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); };
    return zeroBytes(word ^ 0x2020202020202020ULL) | zeroBytes(word ^ 0x0909090909090909ULL);
}

// True when the line holds nothing but trimmed whitespace.
bool isBlank(std::string_view line)
{
    while (const std::size_t n = leadingWhitespaceLength(line))
        line.remove_prefix(n);
    return line.empty();
}

// One line through the two per-line patterns: "[ \t]+$" replaced once by nothing,
// then every "[ \t]{2,}" by one space. Writes the result at `out`, returns its end.
// Stretches of eight bytes without two spaces or tabs in a row are copied whole.
char* writeCompactedLine(std::string_view line, char* out)
{
    const char* p = line.data();
    const char* end = p + line.size();
    while (end > p && isSpaceOrTab(end[-1]))
        --end;
    while (p < end) {
        if (end - p > 8) {
            const std::uint64_t word = load8(p);
            const std::uint64_t marks = spaceOrTabBytes(word);
            const bool pairInside = (marks & (marks >> 8)) != 0;
            const bool pairAcross = (marks >> 63) != 0 && isSpaceOrTab(p[8]);
            if (!pairInside && !pairAcross) {
                // The output never runs ahead of the input, and the word was read
                // before it is written, so this is safe in place too.
                std::memcpy(out, &word, 8);
                out += 8;
                p += 8;
                continue;
            }
        }
        if (isSpaceOrTab(*p) && p + 1 < end && isSpaceOrTab(p[1])) {
            *out++ = ' ';
            while (p < end && isSpaceOrTab(*p))
                ++p;
        } else {
            *out++ = *p++;
        }
    }
    return out;
}

std::string readText(const fs::path& path)
{
    std::string text = readWholeFileAsString(path);
    requireValidUtf8(text);
    dropByteOrderMark(text);
    return text;
}

} // namespace

std::size_t compactTextInPlace(std::span<char> buffer)
{
    // The output never runs ahead of the input except by the line end after the
    // last line, so the text is rewritten over itself with one spare byte.
    char* const out = buffer.data();
    char* o = out;
    bool previousBlank = false;
    const char* p = out;
    const char* end = p + buffer.size() - 1;
    // Lines end at LF, CR LF or a lone CR; splitting at all three is the same as
    // unifying them to LF first and splitting at LF.
    for (;;) {
        const char* eol = lineEnd(p, end);
        // Found before the line is written, since writing may cover its line end.
        const char* next = eol == end ? nullptr : nextLineStart(eol, end);
        char* lineStart = o;
        o = writeCompactedLine(std::string_view(p, static_cast<std::size_t>(eol - p)), o);
        // Compaction only touches spaces and tabs, so the written line is blank
        // exactly when the input line was.
        if (isBlank(std::string_view(lineStart, static_cast<std::size_t>(o - lineStart)))) {
            o = lineStart;
            if (!previousBlank)
                *o++ = '\n';
            previousBlank = true;
        } else {
            *o++ = '\n';
            previousBlank = false;
        }
        if (!next)
            break;
        p = next;
    }
    std::string_view written(out, static_cast<std::size_t>(o - out));
    while (const std::size_t n = trailingWhitespaceLength(written))
        written.remove_suffix(n);
    return written.size();
}

std::string compactTextContent(std::string_view text)
{
    std::string result(text);
    result.push_back('\0');
    result.resize(compactTextInPlace(result));
    return result;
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

tools::ToolOutcome compactFile(const fs::path& picked, const tools::JobContext& context)
{
    tools::ToolOutcome outcome;
    outcome.originalSize = fileLength(picked);
    const fs::path output = context.temporaryFolder / compactedFileName(picked);
    requireFittingName(downloadFileName(output));
    ByteBuffer buffer = readWholeFileWithSpare(picked, 1);
    // A file that another program shortens or extends while it is read would give a
    // result of whatever part was read.
    if (static_cast<std::int64_t>(buffer.size()) != outcome.originalSize)
        throw Error(ErrorKind::Io, "The file changed while it was read (" + std::to_string(outcome.originalSize) + " bytes measured, "
                                       + std::to_string(buffer.size()) + " read)");
    const std::string_view text(buffer.data(), buffer.size());
    requireValidUtf8(text);
    const std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    const std::size_t length = compactTextInPlace(std::span(buffer.data() + start, buffer.size() - start + 1));
    context.progress->throwIfCancelled();
    writeFileAtomically(output, std::as_bytes(std::span(buffer.data() + start, length)));
    outcome.resultSize = fileLength(output);
    // An empty result is written, but there is nothing to download.
    if (outcome.resultSize > 0) {
        outcome.resultFile = output;
        outcome.savedPercent = compressionRatio(outcome.originalSize, outcome.resultSize);
    }
    return outcome;
}

} // namespace compactra::text
