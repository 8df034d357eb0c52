#pragma once

// A scratch folder for the running test, unique to this process as well, so that
// two test runs at the same time (say the plain and the sanitizer build) never
// clear each other's files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace compactra::testing {

inline std::filesystem::path scratchFolder(std::string_view kind)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::temp_directory_path()
        / ("compactra-" + std::string(kind) + "-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name());
}

} // namespace compactra::testing
