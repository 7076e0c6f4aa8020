#pragma once

// A fresh directory for one test, for the unit and the window tests alike.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace nimbrel::testing {

// Made empty in the temporary directory, named after `purpose` or else the
// running test, and removed with all it holds afterwards. Only its owner
// may write it; every user may reach it (mode 0755), as the tests that try
// the rules as another person need. A test cannot go on without it.
class ScratchDirectory {
public:
    ScratchDirectory() : ScratchDirectory(RunningTest()) {}
    explicit ScratchDirectory(const std::string& purpose) {
        std::string pattern = (std::filesystem::temp_directory_path() /
                               ("nimbrel-" + std::to_string(::getpid()) + "-" + purpose + "-XXXXXX"))
                                  .string();
        if (!::mkdtemp(pattern.data())) {
            ADD_FAILURE() << "cannot make a scratch directory like " << pattern;
            std::abort();
        }
        path_ = pattern;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                std::filesystem::perms::others_exec);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    static std::string RunningTest() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return test ? std::string(test->test_suite_name()) + "-" + test->name() : "scratch";
    }

    std::filesystem::path path_;
};

}  // namespace nimbrel::testing
