// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "LogFormat.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <filesystem>

namespace tallyvane {
namespace {

using CloseQueryTest = WindowTest;

// Drives the main window to its close and compares the log file byte for byte, or by its first
// line and line count. The tests prepare a log, open the window, perhaps edit a field or put a
// folder in the log's place, then call close and look at the result, the boxes shown and the file.
// In this sample the first line is the number of loads, the second holds the string format and
// three messages separated by the byte 0x87, and the rest are the entries. A close that writes
// raises the number by one and appends one entry.
constexpr std::string_view TwoEntries = "6\r\n1S3\x87One\x87Two\x87Three\r\nold 1\r\nold 2\r\n";

void Retype(QLineEdit* editor, const QString& text) {
    // Everything is selected first, so the first key typed replaces the old text.
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

// Counts CR LF pairs, so text after the last pair adds nothing and an empty log gives 0.
std::size_t LineCount(const std::string& log) {
    std::size_t lines = 0;
    for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2))
        ++lines;
    return lines;
}

TEST_F(CloseQueryTest, EditsReachTheFileOnlyAtTheClose) {
    PrepareStart(TwoEntries);
    TMF& window = OpenWindow();
    Retype(Find<QLineEdit>("Mess1"), QStringLiteral("Edited"));
    Retype(Find<QLineEdit>("StrFmt"), QStringLiteral("NS1"));
    EXPECT_EQ(LogBytes(), TwoEntries);

    EXPECT_TRUE(window.close());
    EXPECT_TRUE(Boxes.empty());
    // The new entry is built from the edited fields: N gives the raised number 7, S a space and 1
    // the first message. The literal is split because E would be read as part of the hex escape.
    EXPECT_EQ(LogBytes(), "7\r\nNS1\x87"
                          "Edited\x87Two\x87Three\r\nold 1\r\nold 2\r\n7 Edited\r\n");
}

TEST_F(CloseQueryTest, TheEndOfTheSessionClosesWithoutWritingAgain) {
    PrepareStart(TwoEntries);
    TMF& window = OpenWindow();
    // What the session manager's "die" message turns into.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(Boxes.empty());
    // Still 6 loads and no new entry: this close leaves the file alone.
    EXPECT_EQ(LogBytes(), TwoEntries);
    // The quit stays with the application and would end every later box's
    // loop at once; one run of the application's own loop takes it back.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST_F(CloseQueryTest, FailedWriteKeepsTheWindowOpenAndTheNextCloseWrites) {
    PrepareStart(TwoEntries);
    TMF& window = OpenWindow();
    Retype(Find<QLineEdit>("Mess2"), QStringLiteral("Second"));
    // A folder where the log should be makes every write fail, also for root.
    const std::string kept = LogPath() + ".kept";
    std::filesystem::rename(LogPath(), kept);
    std::filesystem::create_directory(LogPath());

    // Starts as the opposite of what is expected, so the check fails if the close never runs.
    bool closed = true;
    // The first box reports the failed write and is answered with Ok; the second asks whether to
    // close anyway, and No keeps the window open.
    AnswerBoxes([&] { closed = window.close(); }, {Answer::OkButton, Answer::NoButton}, Boxes);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[0].Caption, "Tallyvane");
    EXPECT_FALSE(Boxes[0].Text.isEmpty());
    EXPECT_EQ(Boxes[1].Text, "Close without saving the log?");
    EXPECT_EQ(Boxes[1].DefaultButton, QMessageBox::No);

    // The folder has to go first, as a file cannot be renamed onto a directory.
    std::filesystem::remove(LogPath());
    std::filesystem::rename(kept, LogPath());
    AnswerBoxes([&] { closed = window.close(); }, {}, Boxes);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Boxes.empty());
    // Two closes were tried, but the number goes up only once and one entry is added. The format
    // 1S3 leaves out the second message, so its edit shows in the second line alone.
    EXPECT_EQ(LogBytes(), "7\r\n1S3\x87One\x87Second\x87Three\r\nold 1\r\nold 2\r\nOne Three\r\n");
}

TEST_F(CloseQueryTest, CloseWithoutSavingLeavesTheLogAsItWas) {
    PrepareStart(TwoEntries);
    TMF& window = OpenWindow();
    std::filesystem::rename(LogPath(), LogPath() + ".kept");
    std::filesystem::create_directory(LogPath());

    bool closed = false;
    AnswerBoxes([&] { closed = window.close(); }, {Answer::OkButton, Answer::YesButton}, Boxes);
    EXPECT_TRUE(closed);
    EXPECT_EQ(Boxes.size(), 2u);
    // Removing a folder this way works only while it is empty, so this also fails if anything was
    // left inside.
    std::filesystem::remove(LogPath());
    EXPECT_EQ(ReadFile(LogPath() + ".kept"), TwoEntries);
}

TEST_F(CloseQueryTest, StartUpErrorShowsTheBoxThenTheWindowCaptionedMF) {
    const struct {
        const char* What;
        bool ReadSucceeded;
        const char* Mess1;
        bool CloseWrites;
    } cases[] = {
        // The read failed: the controls keep their initial texts and the log is never written.
        {"failed read", false, "Mess1", false},
        // A silent run's write failed: the window holds what was read and writes at its close.
        {"failed silent write", true, "One", true},
    };
    for (const auto& start : cases) {
        SCOPED_TRACE(start.What);
        Window.reset();
        PrepareStartAfterFailure(TwoEntries, "'x' is not a valid integer value",
                                 start.ReadSucceeded);
        // The box opens while the window is being created, so its answer has to be given here,
        // before show.
        TMF& window = CreateWindow({Answer::OkButton});
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Caption, "Tallyvane");
        // The box adds the full stop to the message it was given.
        EXPECT_EQ(Boxes[0].Text, "'x' is not a valid integer value.");
        window.show();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("MF"));
        EXPECT_EQ(Find<QLineEdit>("Mess1")->text(), QString::fromLatin1(start.Mess1));

        EXPECT_TRUE(window.close());
        // Compares in both directions: a failed read must leave the bytes unchanged, and a failed
        // silent write must be made up for at the close.
        EXPECT_EQ(LogBytes() != TwoEntries, start.CloseWrites);
    }
}

TEST_F(CloseQueryTest, ReadFailureKeepsTheInitialTexts) {
    PrepareStartAfterFailure(TwoEntries, "File access denied", false);
    CreateWindow({Answer::OkButton});
    // The number field starts empty, while the other editors start with their own names as text.
    const std::pair<const char*, const char*> initial[] = {{"NumLoads", ""},
                                                           {"Mess1", "Mess1"},
                                                           {"Mess2", "Mess2"},
                                                           {"Mess3", "Mess3"},
                                                           {"StrFmt", "StrFmt"}};
    for (const auto& [name, text] : initial)
        EXPECT_EQ(Find<QLineEdit>(name)->text(), QString::fromLatin1(text)) << name;
}

TEST_F(CloseQueryTest, CloseKeepsTheWorkOfRunsMadeWhileTheWindowWasOpen) {
    PrepareStart();
    TMF& window = OpenWindow();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the separate program at the test's folder, so its runs write the same log the open
    // window will close on.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(Folder.Path()));
    for (int run = 0; run < 3; ++run) {
        QProcess silent;
        silent.setProcessEnvironment(environment);
        silent.start(QStringLiteral(TALLYVANE_PROGRAM), {});
        ASSERT_TRUE(silent.waitForFinished(20000));
        ASSERT_EQ(silent.exitCode(), 0) << silent.readAllStandardError().toStdString();
    }
    ASSERT_EQ(LogBytes().substr(0, 3), "3\r\n");

    EXPECT_TRUE(window.close());
    const std::string log = LogBytes();
    // The window was opened before the three runs, so reaching 4 shows that the close counts on
    // from what the file holds now.
    EXPECT_EQ(log.substr(0, 3), "4\r\n");
    // Two heading lines, then one entry from each of the three runs and one from the close.
    EXPECT_EQ(LineCount(log), 2u + 4u) << log;
}

} // namespace
} // namespace tallyvane
