// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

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
