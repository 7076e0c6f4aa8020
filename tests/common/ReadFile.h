#pragma once

// The one way the tests read a file whole, for the unit and the window tests
// alike.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace nimbrel::testing {

// The file's bytes as they are; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace nimbrel::testing
