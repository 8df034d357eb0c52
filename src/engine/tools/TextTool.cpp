#include "tools/TextTool.h"

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/ProgressSink.h"
#include "common/SizeText.h"
#include "common/TextLines.h"
#include "common/Trimming.h"
#include "common/Utf8.h"
#include "tools/ReadBack.h"

#include <algorithm>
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

constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// Reads the file as UTF-8 in pieces that end on character boundaries, its byte-order
// mark left out, checking every byte; returns the bytes read.
std::uint64_t readTextInPieces(const fs::path& path, const ProgressSink& progress, const std::function<void(std::string_view)>& visit)
{
    std::string carry;  // an incomplete character at the end of the previous piece
    std::string joined; // that character and the next piece
    std::uint64_t offset = 0;
    bool first = true;
    const std::uint64_t total = readFileInPieces(path, kPieceSize, [&](std::string_view piece) {
        progress.throwIfCancelled();
        if (first && piece.starts_with(kByteOrderMark)) {
            piece.remove_prefix(kByteOrderMark.size());
            offset = kByteOrderMark.size();
        }
        first = false;
        if (!carry.empty()) {
            joined.assign(carry);
            joined.append(piece);
            piece = joined;
        }
        const std::size_t complete = completeUtf8Length(piece);
        requireValidUtf8(piece.substr(0, complete), offset);
        visit(piece.substr(0, complete));
        offset += complete;
        carry.assign(piece.substr(complete));
    });
    if (!carry.empty())
        requireValidUtf8(carry, offset); // a character cut off by the end of the file
    return total;
}

// A line longer than this that has not ended yet goes out in parts.
constexpr std::size_t kLongLine = std::size_t{1} << 20;
// Compacted text is passed on in blocks of about this size.
constexpr std::size_t kOutputBlock = std::size_t{1} << 20;

// Two or more spaces and tabs in a row become one space, so a run at the end of a
// part of a line needs no more than two of its characters kept.
void shortenTrailingRun(std::string& text)
{
    std::size_t run = 0;
    while (run < text.size() && isSpaceOrTab(text[text.size() - 1 - run]))
        ++run;
    if (run > 2)
        text.erase(text.size() - run + 2);
}

} // namespace

std::string compactTextContent(std::string_view text)
{
    std::string result;
    TextCompactor compactor([&](std::string_view made) { result.append(made); });
    compactor.feed(text);
    compactor.finish();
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
    // 500 UTF-16 units never take more than 1500 bytes; a little more tells whether
    // the text goes on past them.
    constexpr std::size_t kHeadBytes = 4 * kPreviewUnits + 8;
    std::string head;
    std::uint64_t textBytes = 0;
    readTextInPieces(picked, ProgressSink::none(), [&](std::string_view piece) {
        textBytes += piece.size();
        if (head.size() < kHeadBytes)
            head.append(piece.substr(0, completeUtf8Length(piece.substr(0, kHeadBytes - head.size()))));
    });
    const std::string_view prefix = utf16Prefix(head, kPreviewUnits);
    if (prefix.size() == textBytes)
        return head;
    return std::string(prefix) + "...";
}

TextCompactor::TextCompactor(std::function<void(std::string_view)> sink)
    : m_sink(std::move(sink))
{
}

void TextCompactor::feed(std::string_view piece)
{
    if (m_skipLineFeed && !piece.empty()) {
        if (piece.front() == '\n')
            piece.remove_prefix(1);
        m_skipLineFeed = false;
    }
    while (!piece.empty()) {
        const char* end = piece.data() + piece.size();
        const char* eol = lineEnd(piece.data(), end);
        const std::string_view line(piece.data(), static_cast<std::size_t>(eol - piece.data()));
        if (eol == end) {
            m_line.append(line);
            if (m_line.size() > kLongLine)
                shortenLongLine();
            return;
        }
        if (m_line.empty()) {
            endLine(line);
        } else {
            m_line.append(line);
            endLine(m_line);
            m_line.clear();
        }
        // Lines end at LF, CR LF or a lone CR; a CR at the piece's end may be followed by LF.
        if (*eol == '\r' && eol + 1 == end)
            m_skipLineFeed = true;
        piece = std::string_view(nextLineStart(eol, end), static_cast<std::size_t>(end - nextLineStart(eol, end)));
    }
}

void TextCompactor::endLine(std::string_view line)
{
    const std::size_t start = m_out.size();
    m_out.resize(start + line.size() + 1);
    m_out.resize(static_cast<std::size_t>(writeCompactedLine(line, m_out.data() + start) - m_out.data()));
    if (!m_lineStarted && isBlank(std::string_view(m_out).substr(start))) {
        m_out.resize(start);
        if (!m_previousBlank)
            m_out.push_back('\n');
        m_previousBlank = true;
    } else {
        m_out.push_back('\n');
        m_previousBlank = false;
    }
    m_lineStarted = false;
    if (m_out.size() >= kOutputBlock)
        passOn();
}

// The current line has grown long without ending: what lies before its last run of
// spaces and tabs goes out compacted, unless the line holds only whitespace so far.
void TextCompactor::shortenLongLine()
{
    std::size_t cut = m_line.size();
    while (cut > 0 && isSpaceOrTab(m_line[cut - 1]))
        --cut;
    std::string rest = m_line.substr(cut);
    shortenTrailingRun(rest);
    std::string compacted(cut, '\0');
    compacted.resize(static_cast<std::size_t>(writeCompactedLine(std::string_view(m_line).substr(0, cut), compacted.data()) - compacted.data()));
    if (!m_lineStarted && isBlank(compacted)) {
        m_line = compacted + rest; // nothing to show yet
        return;
    }
    m_out.append(compacted);
    m_lineStarted = true;
    m_line = std::move(rest);
    if (m_out.size() >= kOutputBlock)
        passOn();
}

// Hands on what was made, except the whitespace at its end, which is held until
// more text follows: the end of the whole text loses all of it.
void TextCompactor::passOn()
{
    std::string_view made = m_out;
    while (const std::size_t n = trailingWhitespaceLength(made))
        made.remove_suffix(n);
    if (made.empty()) {
        m_held.append(m_out);
    } else {
        if (!m_held.empty())
            m_sink(m_held);
        m_sink(made);
        m_held.assign(std::string_view(m_out).substr(made.size()));
    }
    m_out.clear();
}

void TextCompactor::finish()
{
    endLine(m_line);
    m_line.clear();
    passOn();
    m_held.clear();
}

tools::ToolOutcome compactFile(const fs::path& picked, const tools::JobContext& context)
{
    tools::ToolOutcome outcome;
    outcome.originalSize = fileLength(picked);
    const fs::path output = context.temporaryFolder / compactedFileName(picked);
    requireFittingName(downloadFileName(output));
    AtomicFile file(output);
    std::uint32_t crc = 0; // of what was written, for the read-back
    TextCompactor compactor([&](std::string_view text) {
        const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
        file.write(bytes);
        crc = tools::crc32Of(bytes, crc);
    });
    const std::uint64_t read = readTextInPieces(picked, *context.progress, [&](std::string_view piece) { compactor.feed(piece); });
    // A file that another program shortens or extends while it is read would give a
    // result of whatever part was read.
    if (read != static_cast<std::uint64_t>(outcome.originalSize))
        throw Error(ErrorKind::Io, "The file changed while it was read (" + std::to_string(outcome.originalSize) + " bytes measured, "
                                       + std::to_string(read) + " read)");
    compactor.finish();
    context.progress->throwIfCancelled();
    file.commit();
    outcome.resultSize = fileLength(output);
    outcome.resultCrc = crc;
    // An empty result is written, but there is nothing to download.
    if (outcome.resultSize > 0) {
        outcome.resultFile = output;
        outcome.savedPercent = compressionRatio(outcome.originalSize, outcome.resultSize);
    }
    return outcome;
}

} // namespace compactra::text
