// SPDX-License-Identifier: MIT
#include "Errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tallyvane {
namespace {

// Checks the texts a user sees for failures: the message chosen from an errno, and the full stop
// added for the message box. Several errno values share one message, while others fall back to
// their number.
TEST(Errors, MessagesFollowTheErrno) {
    struct Case {
        int Errno;
        std::string Message;
    };
    // The numbers 28, 5 and 11 in the fallback rows are Linux errno values.
    const std::vector<Case> cases = {
        {ENOENT, "File not found"},         {ENOTDIR, "Invalid filename"},
        {ENAMETOOLONG, "Invalid filename"}, {ELOOP, "Invalid filename"},
        {EMFILE, "Too many open files"},    {ENFILE, "Too many open files"},
        {EACCES, "File access denied"},     {EPERM, "File access denied"},
        {EROFS, "File access denied"},      {EISDIR, "File access denied"},
        {ENOSPC, "I/O error 28"},           {EIO, "I/O error 5"},
        {EWOULDBLOCK, "I/O error 11"},
    };
    for (const Case& c : cases) {
        const EInOutError error(c.Errno);
        EXPECT_EQ(std::string(error.what()), c.Message);
        EXPECT_EQ(error.ErrorCode(), c.Errno);
    }
}

TEST(Errors, TheBoxAddsAFullStopAfterBytesAboveIt) {
    EXPECT_EQ(ErrorBoxText("File access denied"), "File access denied.");
    EXPECT_EQ(ErrorBoxText("I/O error 5"), "I/O error 5.");
    EXPECT_EQ(ErrorBoxText("'' is not a valid integer value"), "'' is not a valid integer value.");
    EXPECT_EQ(ErrorBoxText(""), "");
    // None of these last bytes is above '.' (0x2E), so the text stays as it is; '-' is 0x2D, just
    // below.
    for (const char* kept : {"Done.", "Wow!", "(x)", "ends ", "a-"})
        EXPECT_EQ(ErrorBoxText(kept), kept);
    // '/' is 0x2F, the first byte to get a full stop.
    EXPECT_EQ(ErrorBoxText("a/"), "a/.");
    // The comparison must be unsigned: as a signed char, 0xE9 is negative and would count as below
    // '.'.
    EXPECT_EQ(ErrorBoxText("caf\xE9"), "caf\xE9.");
}

} // namespace
} // namespace tallyvane
