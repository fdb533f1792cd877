// SPDX-License-Identifier: MIT
#include <csignal>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The writer relies on SIGXFSZ being ignored, as the program sets it, so
    // that a write past the file-size limit fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
