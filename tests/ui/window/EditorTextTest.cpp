// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace tallyvane {
namespace {

using EditorTextTest = WindowTest;

// Each character arrives as typed text, as an input method would send it.
void Type(QWidget* editor, const QString& text) {
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(editor, &release);
    }
}

TEST_F(EditorTextTest, EditorsRefuseCharactersTheCodePageCannotHold) {
    const struct {
        int CodePage;
        QString Entered;
        bool Taken;
    } cases[] = {
        {1252, QStringLiteral("\u00e9\u20ac"), true}, // é and € are in Western European
        {1252, QStringLiteral("\u0416"), false},      // Ж is not
        {1251, QStringLiteral("\u0416"), true},
        {1251, QStringLiteral("\u00e9"), false},
    };
    for (const auto& entry : cases) {
        for (const bool pasted : {false, true}) {
            SCOPED_TRACE(entry.Entered.toStdString() + " in " + std::to_string(entry.CodePage) +
                         (pasted ? " pasted" : " typed"));
            Window.reset();
            PrepareStart({}, entry.CodePage);
            OpenWindow();
            auto* mess1 = Find<QLineEdit>("Mess1");
            mess1->setFocus();
            mess1->setCursorPosition(0);
            if (pasted) {
                QGuiApplication::clipboard()->setText(QStringLiteral("a") + entry.Entered);
                mess1->paste();
            } else {
                Type(mess1, entry.Entered);
            }
            const QString added = pasted ? QStringLiteral("a") + entry.Entered : entry.Entered;
            EXPECT_EQ(mess1->text(),
                      entry.Taken ? added + QStringLiteral("Part1") : QStringLiteral("Part1"));
        }
    }
}

// Typed as a keyboard sends it; a character no key sends as text (a control
// character) comes as an input method's commit, the one way it can be typed.
void TypeAny(QWidget* editor, const QString& text) {
    for (const QChar character : text) {
        if (character.isPrint()) {
            Type(editor, QString(character));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(character));
            QApplication::sendEvent(editor, &commit);
        }
    }
}

void Paste(QLineEdit* editor, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    editor->paste();
}

TEST_F(EditorTextTest, EditorsRefuseWhatTheLogCouldNotReadBack) {
    const struct {
        const char* What;
        int CodePage;
        QString Entered;
        bool Taken;
    } cases[] = {
        {"CR", 1252, QStringLiteral("\r"), false},
        {"Ctrl-Z", 1252, QStringLiteral("\u001a"), false},
        {"the separator, 0x87 in Western European", 1252, QStringLiteral("\u2021"), false},
        {"the separator, 0x87 in Cyrillic", 1251, QStringLiteral("\u2021"), false},
        {"a Japanese character led by 0x87", 932, QStringLiteral("\u2460"), false},
        {"a Japanese character ending in 0x87", 932, QStringLiteral("\uff47"), false},
        {"a Japanese character without those bytes", 932, QStringLiteral("\u3042"), true},
        {"a lone LF", 1252, QStringLiteral("\n"), true},
        {"a NUL", 1252, QString(QChar(0)), true},
    };
    for (const auto& entry : cases) {
        for (const bool pasted : {false, true}) {
            SCOPED_TRACE(std::string(entry.What) + (pasted ? " pasted" : " typed"));
            Window.reset();
            PrepareStart({}, entry.CodePage);
            OpenWindow();
            auto* mess1 = Find<QLineEdit>("Mess1");
            mess1->setFocus();
            mess1->setCursorPosition(2);
            if (pasted)
                Paste(mess1, entry.Entered);
            else
                TypeAny(mess1, entry.Entered);
            EXPECT_EQ(mess1->text(),
                      entry.Taken ? QStringLiteral("Pa") + entry.Entered + QStringLiteral("rt1")
                                  : QStringLiteral("Part1"));
        }
    }
    // A paste of several lines is refused whole, as any paste with a refused
    // character is; a line by line part of it would be a guess.
    Window.reset();
    PrepareStart();
    OpenWindow();
    auto* mess1 = Find<QLineEdit>("Mess1");
    mess1->setFocus();
    Paste(mess1, QStringLiteral("first\r\nsecond\r\n"));
    EXPECT_EQ(mess1->text(), QStringLiteral("Part1"));
}

TEST_F(EditorTextTest, RefusedInputLeavesEveryEntryAndFieldForTheNextRun) {
    const std::string settings = "1S2\x87One\x87Two\x87Three";
    const std::string entries = "e1\r\ne2\r\ne3\r\ne4\r\ne5\r\n";
    PrepareStart("5\r\n" + settings + "\r\n" + entries);
    TMF& window = OpenWindow();
    auto* mess1 = Find<QLineEdit>("Mess1");
    auto* mess2 = Find<QLineEdit>("Mess2");
    auto* mess3 = Find<QLineEdit>("Mess3");
    auto* strFmt = Find<QLineEdit>("StrFmt");
    mess1->setFocus();
    mess1->end(false);
    Paste(mess1, QStringLiteral("note\u001a"));
    TypeAny(mess1, QStringLiteral("!"));
    mess2->setFocus();
    TypeAny(mess2, QStringLiteral("\u2021"));
    mess3->setFocus();
    // What the window's Copy puts on the clipboard.
    QTest::mouseClick(Find<QWidget>("CopyBut"), Qt::LeftButton);
    mess3->setFocus();
    mess3->paste();
    strFmt->setFocus();
    TypeAny(strFmt, QStringLiteral("\r"));
    ASSERT_TRUE(window.close());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(Folder.Path()));
    QProcess silent;
    silent.setProcessEnvironment(environment);
    silent.start(QStringLiteral(TALLYVANE_PROGRAM), {});
    ASSERT_TRUE(silent.waitForFinished(20000));
    ASSERT_EQ(silent.exitCode(), 0) << silent.readAllStandardError().toStdString();

    EXPECT_EQ(LogBytes(),
              "7\r\n1S2\x87One!\x87Two\x87Three\r\n" + entries + "One! Two\r\nOne! Two\r\n");
}

TEST_F(EditorTextTest, UnchangedTextsGoBackAsTheirBytesAndEditsInTheCodePage) {
    // 0x81 and 0x8D are undefined in Western European: they show as the
    // control characters of their numbers and must come back unchanged.
    PrepareStart("1\r\n\x81\x8D\x87"
                 "caf\xe9\x87"
                 "b\x87"
                 "c\r\n");
    TMF& window = OpenWindow();
    EXPECT_EQ(Find<QLineEdit>("StrFmt")->text(), QStringLiteral("\u0081\u008d"));
    EXPECT_EQ(Find<QLineEdit>("Mess1")->text(), QStringLiteral("caf\u00e9"));
    auto* mess2 = Find<QLineEdit>("Mess2");
    mess2->setFocus();
    mess2->setCursorPosition(1);
    Type(mess2, QStringLiteral("\u20ac"));

    ASSERT_TRUE(window.close());
    const std::string log = LogBytes();
    EXPECT_EQ(log.substr(0, log.find("\r\n", 3) + 2), "2\r\n\x81\x8D\x87"
                                                      "caf\xe9\x87"
                                                      "b\x80\x87"
                                                      "c\r\n");
}

TEST_F(EditorTextTest, AnEditInADoubleByteCodePageKeepsTheBytesOfTheOtherCharacters) {
    const struct {
        int CodePage;
        std::string Mess1; // as read
        std::string Written;
    } cases[] = {
        // 0xED 0xEE shows as U+6FF5, which CP932 itself would write as 0xFB 0x4D.
        {932, "\xED\xEE", "\xED\xEE!"},
        // A lone lead byte at the end shows as U+00B7, which CP936 writes as 0xA1 0xA4.
        {936, "a\xB7", "a\xB7!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CodePage);
        Window.reset();
        PrepareStart("1\r\nN\x87" + c.Mess1 + "\x87" + "b\x87" + "c\r\n", c.CodePage);
        TMF& window = OpenWindow();
        auto* mess1 = Find<QLineEdit>("Mess1");
        mess1->setFocus();
        mess1->end(false);
        Type(mess1, QStringLiteral("!"));
        ASSERT_TRUE(window.close());
        const std::string log = LogBytes();
        EXPECT_EQ(log.substr(0, log.find("\r\n", 3) + 2),
                  "2\r\nN\x87" + c.Written + "\x87" + "b\x87" + "c\r\n");
    }
}

TEST_F(EditorTextTest, SettingsOfAnyLengthOrWithLineFeedsOrNulsComeBackWhole) {
    // Longer than a line edit takes by default, a lone LF, which is text, and a NUL.
    const std::string longMessage(70000, 'm');
    const std::string settings =
        "N1\x87" + longMessage + "\x87line\nfeed\x87\t" + std::string(1, '\0') + "end";
    PrepareStart("1\r\n" + settings + "\r\n");
    TMF& window = OpenWindow();
    ASSERT_TRUE(window.close());
    const std::string log = LogBytes();
    EXPECT_EQ(log.substr(0, log.find("\r\n", 3) + 2), "2\r\n" + settings + "\r\n");
}

} // namespace
} // namespace tallyvane
