#pragma once

#include "tools/Tool.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The Text tool: whitespace compaction of UTF-8 text files.
namespace compactra::text {

// Banner texts of the tool's failures; the description follows each prefix.
inline constexpr std::string_view kPickFailed = "Failed to pick file: ";
inline constexpr std::string_view kNothingPicked = "Please select a TXT file first";
inline constexpr std::string_view kCompressionFailed = "Compression failed: ";
inline constexpr std::string_view kSaveFailed = "Failed to save file: ";
inline constexpr std::string_view kPreviewUnreadable = "Could not read preview";

inline constexpr std::size_t kPreviewUnits = 500;

// Unifies line ends to LF, trims spaces and tabs at line ends, folds runs of two or
// more spaces and tabs to one space, folds runs of blank lines to one empty line
// and removes all whitespace at the very end.
std::string compactTextContent(std::string_view text);

// The same compaction for a text that arrives in pieces, each ending on a character
// boundary, handed on to `sink` as it is made: memory stays near one piece whatever
// the text's size (a line is held whole only while it holds nothing but whitespace).
class TextCompactor {
public:
    explicit TextCompactor(std::function<void(std::string_view)> sink);
    void feed(std::string_view piece);
    // Ends the text; the compactor is spent afterwards.
    void finish();

private:
    void endLine(std::string_view line);
    void shortenLongLine();
    void passOn();

    std::function<void(std::string_view)> m_sink;
    std::string m_line;          // the current line's bytes not handled yet
    bool m_lineStarted = false;  // part of the current line went out: it is not blank
    bool m_previousBlank = false;
    bool m_skipLineFeed = false; // a piece ended in CR: a line feed that follows belongs to it
    std::string m_out;           // compacted text not passed on yet
    std::string m_held;          // whitespace at the end of what was made, passed on once text follows
};

// "notes.final.txt" gives "notes.final_compressed.txt"; "README" gives "README_compressed.txt".
std::string compactedFileName(const std::filesystem::path& picked);

// "Zestpak_" + the result's file name.
std::string downloadFileName(const std::filesystem::path& result);

// The first 500 UTF-16 units of the file's text followed by "...", or the whole
// text when it is not longer. Throws Error for unreadable or invalid text.
std::string readPreview(const std::filesystem::path& picked);

// Compacts `picked` into the temporary folder under `compactedFileName`, replacing an
// earlier result of the same name. A text that compacts to nothing offers no result.
tools::ToolOutcome compactFile(const std::filesystem::path& picked, const tools::JobContext& context);

} // namespace compactra::text
