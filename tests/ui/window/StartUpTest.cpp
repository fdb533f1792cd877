// SPDX-License-Identifier: MIT
// The start-up as the module's entry runs it: the real ensure and read while
// the window is created, and what the entry makes of the program's C data.
#include "WindowFixture.h"

#include <QLineEdit>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tallyvane {
namespace {

using StartUpTest = WindowTest;

constexpr std::string_view Stored = "6\r\n1S3\x87One\x87Two\x87Three\r\nold 1\r\n";

TEST_F(StartUpTest, AFailedStartUpShowsItsErrorThenTheWindowCaptionedMFThatWritesNothing) {
    const struct {
        const char* What;
        std::string_view Log; // empty: a folder stands at the log's path
        const char* Shown;
    } cases[] = {
        {"a folder at the log's path", {}, "File access denied."},
        {"a broken count line", "6x\r\n1S3\x87One\x87Two\x87Three\r\nold 1\r\n",
         "'6x' is not a valid integer value."},
    };
    for (const auto& start : cases) {
        SCOPED_TRACE(start.What);
        Window.reset();
        // The first case leaves a folder at the log's path, where the second needs a file.
        std::filesystem::remove_all(Folder.Path() / "tallyvane");
        // PrepareStart writes nothing for an empty log, so the folder stays in place for the
        // start-up to fail on.
        if (start.Log.empty())
            std::filesystem::create_directories(LogPath());
        PrepareStart(start.Log);
        TMF& window = CreateWindow({Answer::OkButton});
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Caption, "Tallyvane");
        EXPECT_EQ(Boxes[0].Text, start.Shown);
        EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);

        window.show();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("MF"));
        // The fields still hold the texts they were created with, since no settings were taken
        // over from the log.
        EXPECT_EQ(Find<QLineEdit>("NumLoads")->text(), QString());
        EXPECT_EQ(Find<QLineEdit>("Mess1")->text(), QStringLiteral("Mess1"));
        EXPECT_EQ(Find<QLineEdit>("StrFmt")->text(), QStringLiteral("StrFmt"));

        // No answer is supplied, and the empty Boxes afterwards shows that the close asked and
        // reported nothing.
        AnswerBoxes([&] { EXPECT_TRUE(window.close()); }, {}, Boxes);
        EXPECT_TRUE(Boxes.empty());
        if (start.Log.empty())
            EXPECT_TRUE(std::filesystem::is_directory(LogPath()));
        else
            EXPECT_EQ(LogBytes(), start.Log);
    }
}

TEST_F(StartUpTest, AWindowRunCreatesTheLogAndCountsItsLoadAtTheClose) {
    PrepareStart();
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
    TMF& window = CreateWindow();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tallyvane v1.1"));
    EXPECT_EQ(Find<QLineEdit>("NumLoads")->text(), QStringLiteral("1"));
    // The window already shows this run as load 1, but the file says 0 until the close counts it.
    EXPECT_EQ(LogBytes(), "0\r\nDtT\x87Part1\x87Part2\x87Part3\r\n");
    EXPECT_TRUE(window.close());
    // The new entry follows the format DtT: D gives 03/05/24, t a tab and T 14:07:09, all from
    // FixedClock.
    EXPECT_EQ(LogBytes(), "1\r\nDtT\x87Part1\x87Part2\x87Part3\r\n03/05/24\t14:07:09\r\n");
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    // The old value is copied, because the pointer from getenv may no longer hold once setenv has
    // run. A variable that was not set leaves Old_ empty, and the destructor then removes it
    // instead of setting it to an empty text.
    ScopedVariable(const char* name, const char* value) : Name_(name) {
        if (const char* old = std::getenv(name))
            Old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (Old_)
            ::setenv(Name_, Old_->c_str(), 1);
        else
            ::unsetenv(Name_);
    }
    // A copy would put the old value back a second time, possibly over a newer one.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const char* Name_;
    std::optional<std::string> Old_;
};

TEST(EntryCall, TakesTheMessageWholeAndTheRestFromTheEnvironment) {
    TempFolder folder;
    const ScopedVariable data("XDG_DATA_HOME", folder.Path().c_str());
    const ScopedVariable locale("LC_ALL", "pl_PL.UTF-8");

    const std::string message("'1\0x' is not a valid integer value", 35);
    // The message holds a zero after its second character, where a C string would end. The size
    // passed along carries the text past it.
    const WindowStart failed = StartFromCall(message.data(), message.size(), 2);
    ASSERT_TRUE(failed.StartUpError.has_value());
    EXPECT_EQ(*failed.StartUpError, message);
    EXPECT_TRUE(failed.ReadCompleted);
    EXPECT_EQ(failed.LogPath, (folder / "tallyvane/TVLogFile.Txt"));
    EXPECT_EQ(failed.TimeLocale, "pl_PL.UTF-8");
    // The code page follows from the locale: Polish gives 1250, not the 1252 the other tests use.
    EXPECT_EQ(failed.CodePage, 1250);

    // Without a message the last argument has no effect on ReadCompleted: 1 still gives false.
    // With a message, 2 gives true and 0 false.
    const WindowStart windowRun = StartFromCall(nullptr, 0, 1);
    EXPECT_FALSE(windowRun.StartUpError.has_value());
    EXPECT_FALSE(windowRun.ReadCompleted);
    EXPECT_EQ(StartFromCall(message.data(), message.size(), 0).ReadCompleted, false);
}

} // namespace
} // namespace tallyvane
