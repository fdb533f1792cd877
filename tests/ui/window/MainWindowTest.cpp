// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "CodePage.h"
#include "DesignScale.h"
#include "LogListBox.h"
#include "LogView.h"
#include "RegionalFormats.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <optional>

namespace tallyvane {
namespace {

using MainWindowTest = WindowTest;

// Tries each kind of control that carries a text of its own, in turn. Anything else, a null
// pointer included, gives nullopt, which differs from an empty QString, so a control of the wrong
// kind fails a comparison even when the expected text is empty.
std::optional<QString> ShownText(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    return std::nullopt;
}

// Kind is checked with inherits(), so naming a base class is enough: LogDisp passes as a
// QAbstractScrollArea though the tests elsewhere find it as a LogView.
struct ControlRow {
    const char* Name;
    const char* Kind;
    const char* Parent;
    QRect Geometry;
    const char* Text; // null: the control shows no text of this kind
    bool Visible;
    bool TabStop;
};

TEST_F(MainWindowTest, ControlsFollowTheLayoutTable) {
    PrepareStart();
    TMF& window = CreateWindow();
    // The pixel numbers in the table hold only where a zero is 16 pixels high. On another screen
    // nearly every row would fail, so the test stops here with one message.
    ASSERT_EQ(DesignScale::ZeroHeight(window.font()), 16)
        << "the test screen is not at design size";

    // Positions are relative to the named parent. Inside MainPan the children fill the width:
    // LogDisp covers 1 to 448, Splitter1 starts at 449, Panel2 at 454 and ends after 2 pixels at
    // 456, which leaves one pixel of the 457 free on the right. The controls in Panel2 lie outside
    // its 2 pixels until the splitter is dragged, yet they count as visible.
    const ControlRow rows[] = {
        {"Label1", "QLabel", "MF", {8, 8, 102, 16}, "Number of loads:", true, false},
        {"ReadLog", "QPushButton", "MF", {136, 0, 75, 25}, "ReadLog", false, false},
        {"WriteLog", "QPushButton", "MF", {136, 24, 75, 25}, "WriteLog", false, false},
        {"NumLoads", "QLineEdit", "MF", {8, 24, 121, 24}, "1", true, false},
        {"MainPan", "QFrame", "MF", {8, 56, 457, 281}, nullptr, true, false},
        {"Splitter1", "QWidget", "MainPan", {449, 1, 5, 279}, nullptr, true, false},
        {"Panel2", "QFrame", "MainPan", {454, 1, 2, 279}, nullptr, true, false},
        {"Label2", "QLabel", "Panel2", {248, 16, 67, 16}, "Message 1", true, false},
        {"Label3", "QLabel", "Panel2", {248, 48, 67, 16}, "Message 2", true, false},
        {"Label4", "QLabel", "Panel2", {248, 80, 67, 16}, "Message 3", true, false},
        {"Label5", "QLabel", "Panel2", {248, 112, 74, 16}, "String format", true, false},
        {"Label6", "QLabel", "Panel2", {8, 136, 124, 16}, "String format options:", true, false},
        {"Mess1", "QLineEdit", "Panel2", {8, 8, 225, 24}, "Part1", true, true},
        {"Mess2", "QLineEdit", "Panel2", {8, 40, 225, 24}, "Part2", true, true},
        {"OrderDisp", "QPlainTextEdit", "Panel2", {8, 160, 353, 113}, nullptr, true, false},
        {"Mess3", "QLineEdit", "Panel2", {8, 72, 225, 24}, "Part3", true, true},
        {"StrFmt", "QLineEdit", "Panel2", {8, 104, 225, 24}, "DtT", true, true},
        {"LogDisp", "QAbstractScrollArea", "MainPan", {1, 1, 448, 279}, nullptr, true, true},
        {"PrintBut", "QPushButton", "MF", {384, 24, 75, 25}, "&Print", true, true},
        {"LogList", "QListView", "MF", {9, 353, 448, 247}, nullptr, true, true},
        {"CopyBut", "QPushButton", "MF", {304, 24, 75, 25}, "&Copy", true, true},
    };
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const auto* control = Find<QWidget>(row.Name);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->inherits(row.Kind));
        EXPECT_EQ(control->parentWidget()->objectName(), QString::fromLatin1(row.Parent));
        // Labels size themselves to their text from the position the layout gives.
        if (control->inherits("QLabel")) {
            EXPECT_EQ(control->pos(), row.Geometry.topLeft());
        } else {
            EXPECT_EQ(control->geometry(), row.Geometry);
        }
        // Rows with a null Text, such as the frames and the log view, make no claim about text.
        if (row.Text) {
            EXPECT_EQ(ShownText(control), QString::fromLatin1(row.Text));
        }
        // CreateWindow does not show the window, so isVisible() would not do here. isVisibleTo()
        // tells whether the control would appear once the window is shown.
        EXPECT_EQ(control->isVisibleTo(&window), row.Visible);
        EXPECT_EQ(bool(control->focusPolicy() & Qt::TabFocus), row.TabStop);
    }
    EXPECT_TRUE(Find<QLineEdit>("NumLoads")->isReadOnly());
    EXPECT_TRUE(Find<QPlainTextEdit>("OrderDisp")->isReadOnly());
    EXPECT_EQ(Find<QPlainTextEdit>("OrderDisp")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Find<QPlainTextEdit>("OrderDisp")->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(MainWindowTest, WindowIsFixedCentredCaptionedWithFocusOnPrint) {
    PrepareStart();
    TMF& window = OpenWindow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tallyvane v1.1"));
    EXPECT_EQ(window.size(), QSize(468, 343));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect outer = window.frameGeometry();
    // The frame is centred, not the client area, so title bar and borders count. The division
    // drops a remainder: an outer width of 469 on a screen 1024 wide gives 555 / 2 = 277.
    EXPECT_EQ(outer.topLeft(),
              QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2));
    // This relies on OpenWindow having waited for activation, because without an active window Qt
    // reports no focus widget.
    EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>("PrintBut"));
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull());

    const struct {
        const char* Name;
        const char* Family;
        int Pixels;
        bool Bold;
    } fonts[] = {{"Label1", "Liberation Sans", 14, false},
                 {"OrderDisp", "Liberation Serif", 15, false},
                 {"LogDisp", "Liberation Mono", 17, true},
                 {"LogList", "Liberation Mono", 17, true}};
    for (const auto& font : fonts) {
        SCOPED_TRACE(font.Name);
        // QFontInfo describes the font that was really matched, not the one asked for. A machine
        // without the Liberation fonts therefore fails here instead of passing with a substitute.
        const QFontInfo info(Find<QWidget>(font.Name)->font());
        EXPECT_EQ(info.family(), QString::fromLatin1(font.Family));
        EXPECT_EQ(info.pixelSize(), font.Pixels);
        EXPECT_EQ(info.bold(), font.Bold);
    }
}

TEST_F(MainWindowTest, LegendHoldsTheFiveLinesWithTheirTabs) {
    PrepareStart();
    CreateWindow();
    // Spacing is part of the expected text: the third line has no blank in "Message3" and, like
    // the last line, two tabs before its second column. toPlainText() joins the lines with a bare
    // newline.
    const QString expected = QStringLiteral("1\tMessage 1\tS\tSpace\n"
                                            "2\tMessage 2\tT\tTime\n"
                                            "3\tMessage3\t\tD\tDate\n"
                                            "N\tNum Loads\tt\tTab char\n"
                                            "L\tLong day\t\tl\tShort day");
    EXPECT_EQ(Find<QPlainTextEdit>("OrderDisp")->toPlainText(), expected);
}

TEST_F(MainWindowTest, TabAndBacktabRingThroughTheTabStops) {
    PrepareStart();
    OpenWindow();
    // Focus starts on PrintBut, so the eighth Tab closes the ring by coming back to it. NumLoads
    // and OrderDisp take no part, matching their false TabStop in the layout table.
    const std::vector<QString> forward = {"LogList", "CopyBut", "Mess1",   "Mess2",
                                          "Mess3",   "StrFmt",  "LogDisp", "PrintBut"};
    for (const QString& name : forward) {
        // The focus widget is asked for afresh at each step, since the previous key has moved the
        // focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
    }
    // Focus is already on PrintBut, the last name, so the walk back skips it with + 1. Seven steps
    // lead from LogDisp to LogList.
    for (auto name = forward.rbegin() + 1; name != forward.rend(); ++name) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), *name);
    }
}

TEST_F(MainWindowTest, SplitterAppliesTheDragOnReleaseWithinItsLimits) {
    // LogDisp starts at 448 and ends at its start plus the distance moved, held between 5 and 447.
    // The upper limit is MainPan's 457 less 5 for the bar and 5 for the smallest right-hand side.
    // So -200 gives 248, and even a release without movement pulls 448 back to 447. Only Esc
    // leaves the 448 as it was.
    const struct {
        const char* What;
        int Moved;
        bool Escape;
        int LogDispWidth;
    } cases[] = {
        {"far left", -1000, false, 5},        {"far right", 1000, false, 447},
        {"press and release", 0, false, 447}, {"to the middle", -200, false, 248},
        {"Esc cancels", -200, true, 448},
    };
    PrepareStart();
    for (const auto& drag : cases) {
        SCOPED_TRACE(drag.What);
        // Each case needs the starting width of 448, so the window dragged in the case before is
        // destroyed first.
        Window.reset();
        TMF& window = OpenWindow();
        QWidget* bar = Find<QWidget>("Splitter1");
        QWidget* logDisp = Find<QWidget>("LogDisp");
        QWidget* panel2 = Find<QWidget>("Panel2");
        const QPoint grip(2, 100);
        // The press names the left button both as the one that changed and as held. The move
        // changes no button but still holds it, and the release changes it with none held any
        // more, as in a real drag.
        SendMouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        SendMouse(bar, QEvent::MouseMove, grip + QPoint(drag.Moved, 0), Qt::NoButton,
                  Qt::LeftButton);
        // Only the inverted bar follows the mouse.
        EXPECT_EQ(logDisp->width(), 448);
        EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("SplitterTrack"))->isVisible());
        if (drag.Escape)
            QTest::keyClick(bar, Qt::Key_Escape);
        // The release is sent after Esc as well, to show that a cancelled drag does not apply its
        // position when the button finally comes up.
        SendMouse(bar, QEvent::MouseButtonRelease, grip + QPoint(drag.Moved, 0), Qt::LeftButton,
                  Qt::NoButton);
        EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("SplitterTrack"))->isVisible());
        EXPECT_EQ(logDisp->width(), drag.LogDispWidth);
        // LogDisp begins at x = 1, so the bar follows at 1 plus its width. Panel2 starts 5 pixels
        // later and always ends at 456: with a width of 5 it starts at 11 and is 445 wide, with
        // 248 it starts at 254 and is 202 wide.
        EXPECT_EQ(bar->x(), 1 + drag.LogDispWidth);
        EXPECT_EQ(panel2->geometry(),
                  QRect(6 + drag.LogDispWidth, 1, 450 - drag.LogDispWidth, 279));
    }
}

TEST_F(MainWindowTest, CopyPutsEveryEntryWithItsLineBreakOnTheClipboard) {
    // In the logs the first line is a count and the second the settings, so neither is copied. The
    // literals are split after \x87 because a following a, b or c would be read as a further hex
    // digit. Under code page 1252 the byte E9 becomes é, while 81, which has no character there,
    // comes through as U+0081.
    const struct {
        const char* What;
        std::string_view Log;
        QString Clipboard;
    } cases[] = {
        {"no entries",
         "4\r\nDtT\x87"
         "a\x87"
         "b\x87"
         "c\r\n",
         QString()},
        {"three entries",
         "4\r\nDtT\x87"
         "a\x87"
         "b\x87"
         "c\r\nfirst\tcolumn\r\ncaf\xe9\r\nodd \x81 byte\r\n",
         QStringLiteral("first\tcolumn\r\ncaf\u00e9\r\nodd \u0081 byte\r\n")},
    };
    for (const auto& log : cases) {
        SCOPED_TRACE(log.What);
        Window.reset();
        PrepareStart(log.Log);
        OpenWindow();
        // Known text on the clipboard shows that the button really replaced it, above all for the
        // empty log, where the result is an empty text.
        QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
        QTest::mouseClick(Find<QWidget>("CopyBut"), Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), log.Clipboard);
    }
}

TEST_F(MainWindowTest, HiddenListHoldsEveryEntryAndIsLaidOutOnlyWhenUsed) {
    PrepareStart("4\r\nDtT\x87"
                 "a\x87"
                 "b\x87"
                 "c\r\nfirst\r\ncaf\xe9\r\nthird\r\n");
    OpenWindow();
    auto* list = Find<LogListBox>("LogList");
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* items = list->model();
    // The count line and the settings line are not items: five lines in the file give three rows.
    ASSERT_EQ(items->rowCount(), 3);
    EXPECT_EQ(items->index(0, 0).data().toString(), QStringLiteral("first"));
    EXPECT_EQ(items->index(1, 0).data().toString(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(items->index(2, 0).data().toString(), QStringLiteral("third"));
    // Below the client area nothing paints it, so its items wait.
    EXPECT_FALSE(list->LaidOut());
    // Reached by Tab and walked with the arrow keys, it is laid out then.
    list->setFocus();
    // The current row is set explicitly so that the Down key has a known start and must land on
    // row 1.
    list->setCurrentIndex(items->index(0, 0));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_TRUE(list->LaidOut());
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentIndex().row(), 2);
}

TEST_F(MainWindowTest, LongLogGetsItsHorizontalScrollBarAfterTheFirstPaint) {
    // Over a megabyte of short lines and one long line near the end, with
    // tabs: the scroll bar must reach the long line's end, tab stops expanded.
    std::string log = "4\r\nDtT\x87"
                      "a\x87"
                      "b\x87"
                      "c\r\n";
    for (int k = 0; k < 70000; ++k)
        log += "short entry " + std::to_string(k) + "\r\n";
    log += "\t" + std::string(200, 'w') + "\r\nlast\r\n";
    PrepareStart(log);
    OpenWindow();
    auto* view = Find<LogView>("LogDisp");
    QScrollBar* bar = view->horizontalScrollBar();
    const int column = QFontMetrics(view->font()).averageCharWidth();
    // The tab fills 8 columns and 200 letters follow, which makes 208 columns. With a column of 10
    // pixels and a viewport 400 wide, the maximum would be 2080 + 4 - 400 = 1684.
    const int expected = (8 + 200) * column + 4 - view->viewport()->width();
    // The range may still grow after the window is up, so the event loop runs until the value is
    // right or the wait times out. A maximum taken from the short lines alone would never match.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == expected; }))
        << bar->maximum() << " instead of " << expected;
    // Lines count from zero: the short entries take 0 to 69999, so the long one is 70000. Its tab
    // is kept as a character and expanded only for display.
    EXPECT_EQ(view->Line(70000), QString::fromStdString("\t" + std::string(200, 'w')));
    EXPECT_EQ(view->Line(70001), QStringLiteral("last"));
}

TEST_F(MainWindowTest, EnterAndSpaceClickTheFocusedButtonAndNothingElse) {
    const QString entries = QStringLiteral("first\r\nsecond\r\n");
    const struct {
        const char* Focus;
        Qt::Key Key;
        bool Asked;  // the print confirmation came up
        bool Copied; // the log reached the clipboard
    } cases[] = {
        {"PrintBut", Qt::Key_Return, true, false},
        {"PrintBut", Qt::Key_Enter, true, false},
        {"PrintBut", Qt::Key_Space, true, false},
        {"CopyBut", Qt::Key_Return, false, true},
        {"CopyBut", Qt::Key_Enter, false, true},
        {"CopyBut", Qt::Key_Space, false, true},
        // No button is the default: Enter elsewhere clicks none.
        {"Mess1", Qt::Key_Return, false, false},
        {"LogDisp", Qt::Key_Enter, false, false},
    };
    // One log serves all the cases, since the window is reopened over the same file without
    // preparing the start again.
    PrepareStart("3\r\nDtT\x87"
                 "a\x87"
                 "b\x87"
                 "c\r\nfirst\r\nsecond\r\n");
    for (const auto& press : cases) {
        SCOPED_TRACE(std::string(press.Focus) + " key " + std::to_string(press.Key));
        Window.reset();
        OpenWindow();
        // The clipboard outlives the window, so a copy made in an earlier case would otherwise
        // pass for one made in this case.
        QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
        QWidget* focus = Find<QWidget>(press.Focus);
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        // Cancel is on hand for every key, but it is used only if a box opens. Boxes is replaced
        // by this call, so the count below belongs to this key press alone.
        AnswerBoxes([&] { QTest::keyClick(focus, press.Key); }, {Answer::CancelButton}, Boxes);
        // This has to be an assertion that stops the test, because Boxes[0] is read next.
        ASSERT_EQ(Boxes.size(), press.Asked ? 1u : 0u);
        if (press.Asked) {
            EXPECT_EQ(Boxes[0].Text, QStringLiteral("Really print?"));
        }
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  press.Copied ? entries : QStringLiteral("left over"));
    }
}

TEST_F(MainWindowTest, CtrlCInTheLogViewCopiesOnlyASelection) {
    PrepareStart("3\r\nDtT\x87"
                 "a\x87"
                 "b\x87"
                 "c\r\nfirst\r\nsecond\r\n");
    OpenWindow();
    auto* view = Find<LogView>("LogDisp");
    view->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
    // Nothing is selected yet, so the shortcut must leave the clipboard alone rather than empty
    // it.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("left over"));

    // The caret stands at the start of the first entry. Shift+End selects to the end of that line,
    // without its line break.
    QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first"));
}

TEST_F(MainWindowTest, TrackingBarInvertsWhatLiesBelowAndLeavesNoTrace) {
    PrepareStart("3\r\nDtT\x87"
                 "a\x87"
                 "b\x87"
                 "c\r\nfirst\r\nsecond\r\n");
    TMF& window = OpenWindow();
    QWidget* bar = Find<QWidget>("Splitter1");
    QWidget* logDisp = Find<QWidget>("LogDisp");
    const QPoint grip(2, 100);
    // The bar will lie over the first entry's text and the empty view below it.
    const int moved = -logDisp->width() + 30;
    // Taken before the press, this picture serves twice: as the source of the inverted pixels and
    // as the state to return to after Esc.
    const QImage before = window.grab().toImage();

    SendMouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, grip + QPoint(moved, 0), Qt::NoButton, Qt::LeftButton);
    QWidget* track = window.findChild<QWidget*>(QStringLiteral("SplitterTrack"));
    // The track's position is mapped to the window because both pictures are grabs of the whole
    // window.
    const QRect under(track->mapTo(&window, QPoint(0, 0)), track->size());
    const QImage during = window.grab().toImage();
    QSet<QRgb> colours;
    for (int y = under.top(); y <= under.bottom(); ++y) {
        for (int x = under.left(); x <= under.right(); ++x) {
            // The mask drops the alpha byte, which is not inverted. White, ffffff, must then turn
            // into 000000, and 102030 into efdfcf.
            const QRgb was = before.pixel(x, y) & 0xffffff;
            colours.insert(was);
            ASSERT_EQ(during.pixel(x, y) & 0xffffff, ~was & 0xffffff) << x << "," << y;
        }
    }
    // Text and background lay below: more than one colour was inverted.
    EXPECT_GT(colours.size(), 1);

    QTest::keyClick(bar, Qt::Key_Escape);
    SendMouse(bar, QEvent::MouseButtonRelease, grip + QPoint(moved, 0), Qt::LeftButton,
              Qt::NoButton);
    // The whole window is compared, not just the strip, so a shifted splitter or a leftover of the
    // bar anywhere would show.
    EXPECT_EQ(window.grab().toImage(), before);
}

TEST_F(MainWindowTest, LogViewShowsEveryEntryAndJumpsToTheLast) {
    PrepareStart("3\r\nDtT\x87"
                 "a\x87"
                 "b\x87"
                 "c\r\nfirst\r\nsecond\r\nthird\r\n");
    OpenWindow();
    auto* view = Find<LogView>("LogDisp");
    ASSERT_EQ(view->LineCount(), 3u);
    EXPECT_EQ(view->Line(2), QStringLiteral("third"));
    view->setFocus();
    // Selecting to the very end takes in the line break after the last entry, so the caret comes
    // to rest on the empty position below it.
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->SelectedText(), QStringLiteral("first\r\nsecond\r\nthird\r\n"));
    // Up without Shift drops the selection and moves to the last entry. Home and Shift+End then
    // select that entry alone.
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view->SelectedText(), QStringLiteral("third"));
}

TEST_F(MainWindowTest, AHugeLineIsShownByItsStartAndKeptWhole) {
    // Laid out whole, a line of this size took many seconds and gigabytes,
    // and some hundred megabytes crashed the text layout.
    const std::string huge = "start" + std::string(std::size_t{48} << 20, 'w') + "end";
    PrepareStart("3\r\nDtT\x87"
                "a\x87"
                "b\x87"
                "c\r\nfirst\r\n" +
                huge + "\r\nlast\r\n");
    TMF& window = OpenWindow();
    auto* view = Find<LogView>("LogDisp");
    const QImage shown = view->viewport()->grab().toImage();
    // Every row of text is painted: the second one too, which holds the huge line.
    const int rowHeight = QFontMetrics(view->font()).height();
    // The bottom right pixel lies below the three short rows of text, so it can stand for the
    // background.
    const QRgb background = shown.pixel(shown.width() - 1, shown.height() - 1);
    for (int row = 0; row < 3; ++row) {
        bool inked = false;
        for (int x = 0; x < shown.width() && !inked; ++x)
            for (int y = row * rowHeight; y < (row + 1) * rowHeight && !inked; ++y)
                inked = shown.pixel(x, y) != background;
        EXPECT_TRUE(inked) << "row " << row;
    }
    // The view scrolls across the part it lays out, many screens wide.
    const int columnWidth = QFontMetrics(view->font()).averageCharWidth();
    const int maximum = view->horizontalScrollBar()->maximum();
    // The lower bound proves that far more than the visible start is laid out; the upper one that
    // the layout stops at MaxShownBytes columns.
    EXPECT_GT(maximum, 20 * view->viewport()->width());
    EXPECT_LE(maximum, static_cast<int>(LogView::MaxShownBytes) * columnWidth);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
    // The entry is plain ASCII, so one byte is one character and the selection is exactly as long
    // as the shown part.
    EXPECT_EQ(view->SelectedText().size(), static_cast<qsizetype>(LogView::MaxShownBytes));

    // The log is written back at the close, so the bytes are read only after that has succeeded.
    ASSERT_TRUE(window.close());
    const std::string log = LogBytes();
    // The entry is searched for with its neighbours and line breaks, because the close also
    // changes the count and adds a line of its own.
    EXPECT_NE(log.find("\r\nfirst\r\n" + huge + "\r\nlast\r\n"), std::string::npos);
}

TEST_F(MainWindowTest, LocaleChangeReadsTheRegionalFormatsAgain) {
    PrepareStart();
    CreateWindow();
    // Both values are spoilt on purpose: the pattern must be replaced by the reading, while the
    // day name must survive it.
    Window->Session().Formats().ShortDatePattern = "stale";
    Window->Session().Formats().LongDayNames[0] = "kept";
    QEvent change(QEvent::LocaleChange);
    // sendEvent returns only after the event has been handled, so the formats can be checked
    // straight away.
    QCoreApplication::sendEvent(qApp, &change);
    EXPECT_EQ(Window->Session().Formats().ShortDatePattern,
              LoadRegionalFormats("C", 1252).ShortDatePattern);
    EXPECT_EQ(Window->Session().Formats().LongDayNames[0], "kept");
}

} // namespace
} // namespace tallyvane
