#include "tools/Tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

namespace compactra::cli {
namespace {

struct PageTool {
    std::string name;
    std::vector<std::string> typeLines; // "Types: ..." lines of its paragraph
};

// The tools the manual page's TOOLS section describes, in its order.
std::vector<PageTool> pageTools()
{
    std::ifstream page(COMPACTRA_MANUAL_PAGE);
    std::vector<PageTool> tools;
    bool inTools = false;
    bool nameNext = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            inTools = line == ".SH TOOLS";
            continue;
        }
        if (!inTools)
            continue;
        if (line == ".TP")
            nameNext = true;
        else if (nameNext && line.rfind(".B ", 0) == 0) {
            tools.push_back({line.substr(3), {}});
            nameNext = false;
        } else if (!tools.empty() && line.rfind("Types:", 0) == 0)
            tools.back().typeLines.push_back(line);
    }
    return tools;
}

// The page lists every tool the CLI runs, in the order of its help, each with the
// file types its dialog offers, so that a tool or a type added to a descriptor
// cannot be missing from the page.
TEST(ManualPage, DescribesEveryToolWithItsTypes)
{
    const std::vector<PageTool> page = pageTools();
    const auto descriptors = tools::toolDescriptors();
    ASSERT_EQ(page.size(), descriptors.size());
    for (std::size_t i = 0; i < page.size(); ++i) {
        const tools::ToolDescriptor& tool = descriptors[i];
        EXPECT_EQ(page[i].name, tool.id);
        if (tool.extensions.empty()) {
            EXPECT_TRUE(page[i].typeLines.empty()) << tool.id;
            continue;
        }
        std::string types = "Types:";
        for (const std::string_view extension : tool.extensions) {
            std::string upper(extension);
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            types += (types.size() > 6 ? ", " : " ") + upper;
        }
        EXPECT_EQ(page[i].typeLines, std::vector<std::string>{types + "."}) << tool.id;
    }
}

} // namespace
} // namespace compactra::cli
