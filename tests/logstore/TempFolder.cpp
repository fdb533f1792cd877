// SPDX-License-Identifier: MIT
#include "TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace tallyvane {

// Gives a test its own folder, removed with its content at the end, and reads and writes whole
// files as plain bytes.
TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tallyvane-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and afterwards
    // pattern holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    Path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A folder whose write permission a test took away could not be emptied, so the owner's rights
    // are put back first. Errors go into a code, as a destructor must not throw.
    std::filesystem::permissions(Path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(Path_, ignored);
}

PrivateRuntimeFolder::PrivateRuntimeFolder() {
    ::setenv("XDG_RUNTIME_DIR", Folder_.Path().c_str(), 1);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace tallyvane
