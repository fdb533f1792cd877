// SPDX-License-Identifier: MIT
#include "Program.h"
#include "RunEnvironment.h"

#include "LogFormat.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Tests how the program reads its arguments and environment, how it picks a display platform, and
// what a whole run leaves behind. The first tests call the functions directly and set variables of
// the test process, which they unset again. Those on ProgramRun start the real program as a child
// process: a test may first put a log in place, then runs the program and checks its exit status,
// its standard error and the bytes of the log.
extern char** environ;

namespace tallyvane {
namespace {

TEST(Arguments, OnlySlashQInEitherCaseIsTheWindowRun) {
    for (const char* window : {"/Q", "/q"})
        EXPECT_TRUE(IsWindowRun(window)) << window;
    // The argument must match as a whole: a longer word, a blank on either side or another leading
    // character makes the run silent.
    for (const char* silent : {"", "/QUIET", "/Q2", "Q", "-Q", "/", "/Q ", " /Q", "\\Q", "//Q"})
        EXPECT_FALSE(IsWindowRun(silent)) << silent;
}

// LC_ALL comes before the category's own variable, and that before LANG. An empty variable counts
// as unset: in the second case the empty LC_ALL lets fr_FR through. With nothing left the name is
// "C".
TEST(Arguments, LocaleVariablesDecideInTheirOrder) {
    struct Case {
        const char* All;
        const char* Category;
        const char* Lang;
        std::string Name;
    };
    const std::vector<Case> cases = {
        {"de_DE", "fr_FR", "it_IT", "de_DE"},
        {"", "fr_FR", "it_IT", "fr_FR"},
        {nullptr, nullptr, "it_IT", "it_IT"},
        {nullptr, nullptr, nullptr, "C"},
        {"", "", "", "C"},
    };
    for (const Case& c : cases) {
        // A null pointer removes the variable while "" sets it empty, so the table can tell the
        // two apart. Each case sets all three, so nothing carries over from the case before.
        const auto set = [](const char* name, const char* value) {
            value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
        };
        set("LC_ALL", c.All);
        set("LC_TIME", c.Category);
        set("LANG", c.Lang);
        EXPECT_EQ(LocaleNameFor("LC_TIME"), c.Name);
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_TIME");
    ::unsetenv("LANG");
}

// Without a setting both platforms are candidates and the session only decides their order. A
// variable or an argument replaces that list: "xcb" alone leaves no fallback to Wayland. Empty
// entries between semicolons are dropped, while what follows a platform's colon is kept.
TEST(DisplayPlatform, TheCandidatesFollowQtsChoiceAndListSyntax) {
    struct Case {
        PlatformSettings Settings;
        std::vector<std::string> Candidates;
    };
    const std::vector<Case> cases = {
        {{}, {"xcb", "wayland"}},
        {{.SessionType = "x11"}, {"xcb", "wayland"}},
        {{.SessionType = "wayland"}, {"wayland", "xcb"}},
        // Qt keeps GNOME on X unless told otherwise.
        {{.SessionType = "wayland", .CurrentDesktop = "ubuntu:GNOME"}, {"xcb", "wayland"}},
        {{.SessionType = "wayland", .SessionDesktop = "gnome"}, {"xcb", "wayland"}},
        {{.Variable = "wayland;xcb", .SessionType = "x11"}, {"wayland", "xcb"}},
        {{.Variable = "xcb"}, {"xcb"}},
        {{.Variable = ";;linuxfb:fb=/dev/fb1;"}, {"linuxfb:fb=/dev/fb1"}},
        // "-platform" among the arguments wins over the variable, as in Qt.
        {{.Argument = "offscreen", .Variable = "xcb"}, {"offscreen"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatformCandidates(c.Settings), c.Candidates) << c.Settings.Variable;
}

TEST(DisplayPlatform, PlatformsThatShowNoOneAnythingAreNoDisplay) {
    using std::chrono::milliseconds;
    EXPECT_FALSE(ChooseDisplayPlatform({"offscreen", "minimal", "minimalegl"}, milliseconds(0)));
    // Platforms with their own screen are left to Qt, in the list's order.
    const auto choice = ChooseDisplayPlatform({"minimal", "linuxfb", "vnc"}, milliseconds(0));
    // ASSERT, not EXPECT: the next line reads through choice, which must hold a value by then.
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->Platform, "linuxfb");
}

// Checks that both candidates are turned down, not how long that takes; the second given here is
// the limit handed to the function.
TEST(DisplayPlatform, ADisplayThatDoesNotAnswerInTimeIsNone) {
    // Nothing listens at this X display or Wayland socket.
    ::setenv("DISPLAY", ":59999", 1);
    ::setenv("WAYLAND_DISPLAY", "/nonexistent/wayland-none", 1);
    EXPECT_FALSE(ChooseDisplayPlatform({"wayland", "xcb"}, std::chrono::milliseconds(1000)));
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
}

struct Outcome {
    // Stays -1 when the program could not be started, which no test expects, so a failed start
    // cannot pass for a run.
    int Status = -1;
    std::string Error;
};

// Runs the real program with a clean environment of our choosing.
class ProgramRun : public testing::Test {
protected:
    // Declared before Log and Environment, whose initialisers use it; members are initialised in
    // the order of their declaration.
    TempFolder Folder;
    std::string Log = Folder / "data/tallyvane/TVLogFile.Txt";
    // The test's folder has mode 0700, so it serves as Qt's runtime folder too.
    std::vector<std::string> Environment = {"XDG_DATA_HOME=" + (Folder / "data"),
                                            "HOME=" + Folder.Path().string(), "LC_ALL=C", "TZ=UTC",
                                            "XDG_RUNTIME_DIR=" + Folder.Path().string()};

    // Starts the program with these arguments, waits for it to end and returns its status and what
    // it wrote to standard error.
    Outcome Run(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {TALLYVANE_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // These pointers lead into the strings of argv, so argv must not change from here until
        // the program is started. The same holds for env and Environment.
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<char*> env;
        for (std::string& e : Environment)
            env.push_back(e.data());
        env.push_back(nullptr);

        const std::string errorFile = Folder / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard error goes to a file, not a pipe: a pipe nobody reads could fill up and block
        // the child while waitpid waits for it. Truncating keeps one run's messages out of the
        // next.
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        Outcome outcome;
        // The child gets env alone and nothing of the tester's environment, so a DISPLAY set there
        // cannot open a window during the tests.
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            // A death by signal is told as 128 plus its number, as shells do. An abort (signal 6)
            // gives 134, which is how the tests that expect 1 also rule out an abort.
            outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        outcome.Error = ReadFile(errorFile);
        return outcome;
    }

    // The program's folder is not there in a fresh test folder, so it is made first. Tests that
    // leave this out start without any log.
    void PutLog(std::string_view bytes) {
        std::filesystem::create_directories(Folder / "data/tallyvane");
        WriteFile(Log, bytes);
    }
};

TEST_F(ProgramRun, FirstSilentRunCreatesTheLogAndCountsOne) {
    const Outcome outcome = Run({});
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(outcome.Error, "");
    const std::string log = ReadFile(Log);
    EXPECT_TRUE(log.starts_with("1\r\nDtT\x87Part1\x87Part2\x87Part3\r\n")) << log;
    // One entry "MM/dd/yy<TAB>HH:MM:SS" of the C locale, then the end.
    const std::string entry = log.substr(log.find("\r\n", 3) + 2);
    // 8 characters of date, a tab, 8 of time and the line break's 2 make 19. The search above
    // starts at 3, just past "1" and its break, and so finds the end of the second line.
    EXPECT_EQ(entry.size(), 19U) << entry;
    EXPECT_EQ(entry[8], '\t');
    EXPECT_TRUE(entry.ends_with("\r\n"));
}

// Only the first argument decides, so "/Q" in second place still gives a silent run.
TEST_F(ProgramRun, EveryFirstArgumentButSlashQIsASilentRun) {
    const std::vector<std::vector<std::string>> runs = {{},     {"/QUIET"}, {"/Q2"},    {"Q"},
                                                        {"-Q"}, {"/", "Q"}, {"x", "/Q"}};
    PutLog("0\r\nN\r\n");
    for (const auto& arguments : runs)
        EXPECT_EQ(Run(arguments).Status, 0);
    // Seven runs bring the count from 0 to 7, and each adds one line at the end, so the exact
    // bytes show that no run was taken for a window run and none was lost.
    EXPECT_EQ(ReadFile(Log), "7\r\nN\x87\x87\x87\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n");
}

TEST_F(ProgramRun, WithoutADisplayAnErrorGoesToStandardErrorWithStatusOne) {
    struct Case {
        std::string Log;
        std::string Message;
    };
    // The third log is split into two literals because a hex escape takes every hex digit that
    // follows: the 0 would otherwise join \xBF. The last case gives its lengths, 5 and 47 bytes,
    // since a string made from a plain literal would end at the NUL.
    const std::vector<Case> cases = {
        {"abc\r\n", "Tallyvane: 'abc' is not a valid integer value.\n"},
        {"", "Tallyvane: '' is not a valid integer value.\n"},
        // The terminal of the C locale takes ASCII only.
        {"\xEF\xBB\xBF"
         "0\r\n",
         "Tallyvane: '???0' is not a valid integer value.\n"},
        // A NUL byte is part of the count line's text and of the message.
        {std::string("1\0x\r\n", 5),
         std::string("Tallyvane: '1\0x' is not a valid integer value.\n", 47)},
    };
    for (const Case& c : cases) {
        PutLog(c.Log);
        const Outcome outcome = Run({});
        EXPECT_EQ(outcome.Status, 1);
        EXPECT_EQ(outcome.Error, c.Message);
        EXPECT_EQ(ReadFile(Log), c.Log) << "a run whose read failed never writes";
    }
}

// The same log is read in both locales. Each é, one byte in the log, becomes two bytes in UTF-8
// and a single question mark in the C locale's ASCII.
TEST_F(ProgramRun, AMessageQuotingTheLogIsWrittenInTheCharsetOfTheTerminal) {
    // "été" in code page 1252, the code page of both locales.
    PutLog("\xE9t\xE9\r\n");
    const struct {
        const char* Locale;
        std::string Message;
    } cases[] = {
        {"LC_ALL=C.UTF-8", "Tallyvane: '\xC3\xA9t\xC3\xA9' is not a valid integer value.\n"},
        {"LC_ALL=C", "Tallyvane: '?t?' is not a valid integer value.\n"},
    };
    for (const auto& c : cases) {
        // Index 2 is the fixture's LC_ALL entry. It is replaced, not appended, so the child never
        // sees two; a change to the order of Environment must be followed here.
        Environment[2] = c.Locale;
        const Outcome outcome = Run({});
        EXPECT_EQ(outcome.Status, 1) << c.Locale;
        EXPECT_EQ(outcome.Error, c.Message) << c.Locale;
    }
}

TEST_F(ProgramRun, AFolderAtTheLogPathIsRefused) {
    // Makes a folder at the path of the log file itself, not just the folders above it.
    std::filesystem::create_directories(Log);
    const Outcome outcome = Run({});
    EXPECT_EQ(outcome.Status, 1);
    EXPECT_EQ(outcome.Error, "Tallyvane: File access denied.\n");
}

TEST_F(ProgramRun, AWindowWithoutADisplayTouchesNothing) {
    for (const char* display : {"", ":97", "unix:97", "localhost:97"}) {
        // Cuts back to the fixture's five entries, which removes the DISPLAY of the pass before.
        // An entry added to the fixture has to be counted here too.
        Environment.resize(5);
        if (display[0] != '\0')
            Environment.push_back(std::string("DISPLAY=") + display);
        const Outcome outcome = Run({"/Q"});
        EXPECT_EQ(outcome.Status, 1) << display;
        EXPECT_EQ(outcome.Error, "Tallyvane: No display to show the window on.\n") << display;
        // No log was put in place, so even an empty data folder would show that the program had
        // begun its work before it looked for a display.
        EXPECT_FALSE(std::filesystem::exists(Folder / "data")) << display;
    }
}

// The log's error must reach standard error, not the one about the missing display, although the
// program would have liked a window to show it in.
TEST_F(ProgramRun, AnErrorWithADisplayThatDoesNotAnswerNeverAborts) {
    Environment.push_back("DISPLAY=:97");
    PutLog("bad\r\n");
    const Outcome outcome = Run({});
    EXPECT_EQ(outcome.Status, 1);
    EXPECT_EQ(outcome.Error, "Tallyvane: 'bad' is not a valid integer value.\n");
}

TEST_F(ProgramRun, AQtPlatformThatCannotStartEndsWithStatusOneNotAnAbort) {
    Environment.push_back("QT_QPA_PLATFORM=nosuchplatform");
    PutLog("bad\r\n");
    const Outcome outcome = Run({});
    EXPECT_EQ(outcome.Status, 1);
    // Only the end is compared, as Qt may write lines of its own about the platform before the
    // program's message.
    EXPECT_TRUE(outcome.Error.ends_with("Tallyvane: 'bad' is not a valid integer value.\n"))
        << outcome.Error;
    EXPECT_EQ(ReadFile(Log), "bad\r\n");
}

} // namespace
} // namespace tallyvane
