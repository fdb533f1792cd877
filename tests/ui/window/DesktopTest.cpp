// SPDX-License-Identifier: MIT
#include "DesktopTest.h"

#include "WindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <memory>

namespace tallyvane {
namespace {

// A density as a desktop on X sets it, and the window it must give.
struct Density {
    const char* What;
    int XftDpi;              // Xft.dpi in the X resources; 0: none there
    const char* FontDpi;     // QT_FONT_DPI, or none
    const char* ScaleFactor; // QT_SCALE_FACTOR, or none
    int SeenDpi;             // the density the window's scaling sees
    double Ratio;            // the device pixel ratio the window is drawn at
    QSize Client;            // the client area in device pixels
};

// The client area is 468 x 343 scaled by the height of "0" against 16, in the
// window's font at 13 pixels per 120 dpi: 12 pixels high at 96 dpi, 15 at
// 120, 18 at 144, 24 at 192.
const Density Densities[] = {
    {"Xft.dpi 96", 96, nullptr, nullptr, 96, 1, {351, 257}},
    {"Xft.dpi 120, which Qt draws at 1.25 by itself", 120, nullptr, nullptr, 120, 1, {439, 322}},
    {"Xft.dpi 144, which Qt draws at 1.5 by itself", 144, nullptr, nullptr, 144, 1, {527, 386}},
    {"Xft.dpi 192, which Qt draws at 2 by itself", 192, nullptr, nullptr, 192, 1, {702, 515}},
    {"QT_FONT_DPI 120", 0, "120", nullptr, 120, 1, {439, 322}},
    {"QT_FONT_DPI 192", 0, "192", nullptr, 192, 1, {702, 515}},
    // A factor the user names himself scales the window laid out for 96 dpi.
    {"QT_SCALE_FACTOR 2", 0, nullptr, "2", 96, 2, {702, 514}},
};

constexpr std::string_view ThreeEntries = "3\r\n1S3\x87One\x87Two\x87Three\r\n"
                                          "first\tentry\r\nsecond\r\nthird\r\n";

// Runs an X client to its end; its standard output.
QString RunTool(const QString& program, const QStringList& arguments,
                const QByteArray& input = {}) {
    QProcess tool;
    tool.start(program, arguments);
    if (!input.isEmpty())
        tool.write(input);
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(tool.exitCode(), 0) << program.toStdString() << ": "
                                  << tool.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// ---------------------------------------------------------------------------
// The checks that run in a process on the test's X server.

QString Named(const QWidget* control) {
    return control->objectName();
}

// The window's controls the user can see: every named one but the list, which
// lies below the client area by design.
std::vector<QWidget*> SeenControls(const QWidget* parent, const QWidget* window) {
    std::vector<QWidget*> seen;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->objectName().isEmpty() && child->isVisibleTo(window) &&
            child->objectName() != QStringLiteral("LogList") &&
            child->objectName() != QStringLiteral("SplitterTrack"))
            seen.push_back(child);
    return seen;
}

// The rectangle a control's text is drawn in, by the style's own measures.
std::optional<std::pair<QRect, QString>> TextArea(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control))
        return std::pair{label->contentsRect(), label->text()};
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return std::pair{
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button),
            button->text()};
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect contents =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        // A line edit keeps 2 pixels beside its text and 1 above and below.
        return std::pair{contents.marginsRemoved(edit->textMargins()).adjusted(2, 1, -2, -1),
                         edit->text()};
    }
    return std::nullopt;
}

void ExpectEveryTextFits(QWidget* parent, const QWidget* window) {
    const std::vector<QWidget*> seen = SeenControls(parent, window);
    for (QWidget* control : seen) {
        SCOPED_TRACE(Named(control).toStdString());
        EXPECT_TRUE(parent->rect().contains(control->geometry()))
            << "at " << control->x() << "," << control->y() << " size " << control->width() << "x"
            << control->height() << " in " << parent->width() << "x" << parent->height();
        for (const QWidget* sibling : seen) {
            if (sibling != control) {
                EXPECT_FALSE(control->geometry().intersects(sibling->geometry()))
                    << "overlaps " << Named(sibling).toStdString();
            }
        }
        if (const auto area = TextArea(control)) {
            const QSize needed =
                QFontMetrics(control->font()).size(Qt::TextShowMnemonic, area->second);
            EXPECT_LE(needed.width(), area->first.width()) << area->second.toStdString();
            EXPECT_LE(needed.height(), area->first.height()) << area->second.toStdString();
        }
        ExpectEveryTextFits(control, window);
    }
}

// Every line of the legend on one line of its own, its two codes, their
// meanings and its end inside the memo.
void ExpectTheWholeLegend(const QPlainTextEdit* memo) {
    const QRect inside = memo->viewport()->rect();
    int lines = 0;
    int codes = 0;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        ++lines;
        SCOPED_TRACE(block.text().toStdString());
        const QStringList pieces = block.text().split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        ASSERT_EQ(pieces.size(), 4);
        const int top = memo->cursorRect(QTextCursor(block)).top();
        int at = 0;
        for (int piece = 0; piece < 4; ++piece) {
            at = static_cast<int>(block.text().indexOf(pieces[piece], at));
            QTextCursor start(block);
            start.setPosition(block.position() + at);
            QTextCursor end(block);
            end.setPosition(block.position() + at + static_cast<int>(pieces[piece].size()));
            for (const QTextCursor& cursor : {start, end}) {
                const QRect shown = memo->cursorRect(cursor);
                EXPECT_TRUE(inside.contains(shown))
                    << pieces[piece].toStdString() << " at " << shown.x() << "," << shown.y()
                    << " in " << inside.width() << "x" << inside.height();
                EXPECT_EQ(shown.top(), top) << pieces[piece].toStdString() << " wrapped";
            }
            if (piece % 2 == 0)
                ++codes;
            at += static_cast<int>(pieces[piece].size());
        }
    }
    EXPECT_EQ(lines, 5);
    EXPECT_EQ(codes, 10);
}

// A border is drawn when the pixels at the middle of each edge differ from
// those just inside the frame.
void ExpectBorderDrawn(const QImage& shot, const QWidget* window, const QWidget* control,
                       qreal ratio) {
    const int frame = std::max(1, control->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    const QRect box(control->mapTo(window, QPoint(0, 0)), control->size());
    const QPoint middle = box.center();
    const struct {
        QPoint Edge;
        QPoint Inside;
    } sides[] = {
        {{box.left(), middle.y()}, {box.left() + frame + 1, middle.y()}},
        {{box.right(), middle.y()}, {box.right() - frame - 1, middle.y()}},
        {{middle.x(), box.top()}, {middle.x(), box.top() + frame + 1}},
        {{middle.x(), box.bottom()}, {middle.x(), box.bottom() - frame - 1}},
    };
    for (const auto& side : sides) {
        // In device pixels: the outermost and an inner one of the logical pixel.
        const QPoint edge(static_cast<int>(side.Edge.x() * ratio +
                                           (side.Edge.x() == box.right() ? ratio - 1 : 0)),
                          static_cast<int>(side.Edge.y() * ratio +
                                           (side.Edge.y() == box.bottom() ? ratio - 1 : 0)));
        const QPoint inside(static_cast<int>(side.Inside.x() * ratio + ratio / 2),
                            static_cast<int>(side.Inside.y() * ratio + ratio / 2));
        EXPECT_NE(shot.pixel(edge), shot.pixel(inside))
            << Named(control).toStdString() << " has no border at " << edge.x() << "," << edge.y();
    }
}

class DensityCheck : public WindowTest {
public:
    explicit DensityCheck(const Density& density) : Density_(density) {}

    void TestBody() override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        EXPECT_EQ(screen->logicalDotsPerInchY(), Density_.SeenDpi);
        EXPECT_EQ(screen->devicePixelRatio(), Density_.Ratio);

        PrepareStart(ThreeEntries);
        TMF& window = CreateWindow();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.size() * Density_.Ratio, Density_.Client);

        // The settings uncovered: the bar dragged as far left as it goes.
        QWidget* mainPan = Find<QWidget>("MainPan");
        QWidget* logDisp = Find<QWidget>("LogDisp");
        QWidget* bar = Find<QWidget>("Splitter1");
        QWidget* panel2 = Find<QWidget>("Panel2");
        // Squeezed at start: nothing of the settings shows.
        EXPECT_LT(panel2->width(), Find<QWidget>("Mess1")->x());
        // The limits come from the scaled sizes; MinSize stays 5.
        SendMouse(bar, QEvent::MouseButtonPress, {2, 50}, Qt::LeftButton, Qt::LeftButton);
        SendMouse(bar, QEvent::MouseButtonRelease, {2000, 50}, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(logDisp->width(), mainPan->width() - 5 - bar->width());
        SendMouse(bar, QEvent::MouseButtonPress, {2, 50}, Qt::LeftButton, Qt::LeftButton);
        SendMouse(bar, QEvent::MouseButtonRelease, {-2000, 50}, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(logDisp->width(), 5);
        // Log view, bar and settings panel side by side across the panel's inside.
        EXPECT_EQ(logDisp->x(), 1);
        EXPECT_EQ(bar->x(), logDisp->geometry().right() + 1);
        EXPECT_EQ(panel2->x(), bar->geometry().right() + 1);
        EXPECT_EQ(panel2->geometry().right(), mainPan->width() - 2);

        ExpectEveryTextFits(&window, &window);
        ExpectTheWholeLegend(Find<QPlainTextEdit>("OrderDisp"));

        window.repaint();
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
        ASSERT_EQ(shot.size(), Density_.Client);
        for (const char* name : {"NumLoads", "Mess1", "Mess2", "Mess3", "StrFmt", "OrderDisp"})
            ExpectBorderDrawn(shot, &window, Find<QWidget>(name), Density_.Ratio);
    }

private:
    const Density& Density_;
};

// The edges of the frame the window manager put around `window`.
QMargins FrameExtents(const QWidget& window) {
    const QString shown =
        RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                          QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch numbers =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(shown);
    EXPECT_TRUE(numbers.hasMatch()) << shown.toStdString();
    return {numbers.captured(1).toInt(), numbers.captured(3).toInt(), numbers.captured(2).toInt(),
            numbers.captured(4).toInt()};
}

class WindowManagerCheck : public WindowTest {
public:
    void TestBody() override {
        PrepareStart(ThreeEntries);
        TMF& window = CreateWindow();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>("PrintBut"));

        // Centred with its frame, once the manager has framed it.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto centred = [&] {
            const QRect outer = window.frameGeometry();
            return outer.size() != window.size() &&
                   outer.topLeft() == QPoint((screen.width() - outer.width()) / 2,
                                             (screen.height() - outer.height()) / 2);
        };
        const bool wasCentred = QTest::qWaitFor(centred);
        const QRect outer = window.frameGeometry();
        EXPECT_TRUE(wasCentred) << "frame at " << outer.x() << "," << outer.y() << " size "
                                << outer.width() << "x" << outer.height() << " on "
                                << screen.width() << "x" << screen.height();
        const QMargins frame = FrameExtents(window);
        EXPECT_EQ(outer.size(), window.size().grownBy(frame));

        // Fixed size: the manager offers no resizing, no maximising, and draws
        // no resize handle below the window.
        const QString actions = RunTool(QStringLiteral("xprop"),
                                        {QStringLiteral("-id"), QString::number(window.winId()),
                                         QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
        for (const char* offered : {"CLOSE", "MINIMIZE", "MOVE"})
            EXPECT_TRUE(
                actions.contains(QStringLiteral("_NET_WM_ACTION_") + QLatin1String(offered)))
                << actions.toStdString();
        for (const char* refused : {"RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
            EXPECT_FALSE(
                actions.contains(QStringLiteral("_NET_WM_ACTION_") + QLatin1String(refused)))
                << actions.toStdString();
        EXPECT_EQ(frame.bottom(), frame.left());

        // The close button: the last one at the right end of the title bar.
        const QPoint closeButton(outer.right() - frame.right() - frame.top() / 2,
                                 outer.top() + frame.top() / 2);
        RunTool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                 QString::number(closeButton.x()), QString::number(closeButton.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }));
        EXPECT_EQ(LogBytes(), "4\r\n1S3\x87One\x87Two\x87Three\r\n"
                              "first\tentry\r\nsecond\r\nthird\r\nOne Three\r\n");
    }
};

// ---------------------------------------------------------------------------
// The tests: each starts an X server (and a window manager) of its own and
// runs the checks above on it.

class XSession {
public:
    XSession(int xftDpi, bool windowManager) {
        Server_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server writes its display number once it takes clients.
        Server_->start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-noreset")});
        while (!Server_->canReadLine())
            if (!Server_->waitForReadyRead(30000))
                throw std::runtime_error("Xvfb did not start");
        Display_ = QStringLiteral(":") + QString::fromLatin1(Server_->readLine()).trimmed();
        qputenv("DISPLAY", Display_.toLocal8Bit());
        if (xftDpi != 0)
            RunTool(QStringLiteral("xrdb"), {QStringLiteral("-nocpp"), QStringLiteral("-merge")},
                    "Xft.dpi: " + QByteArray::number(xftDpi) + "\n");
        if (windowManager) {
            // Only Debian's own configuration, none of the user's.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home_.path());
            Manager_->setProcessEnvironment(environment);
            Manager_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The start-up command runs once the manager manages the screen.
            Manager_->start(QStringLiteral("openbox"),
                            {QStringLiteral("--startup"), QStringLiteral("echo managing")});
            while (!Manager_->readAllStandardOutput().contains("managing"))
                if (!Manager_->waitForReadyRead(30000))
                    throw std::runtime_error("openbox did not start");
        }
    }

    // Runs `check` in a new process of this program on the server, with
    // `variables` in its environment; its output when it fails.
    std::string Run(const char* check,
                    const std::vector<std::pair<const char*, const char*>>& variables) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* chosen : {"QT_FONT_DPI", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                                   "QT_ENABLE_HIGHDPI_SCALING", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(chosen));
        environment.insert(QStringLiteral("DISPLAY"), Display_);
        environment.insert(QStringLiteral("TALLYVANE_ON_DESKTOP"), QString::fromLatin1(check));
        for (const auto& [name, value] : variables)
            if (value != nullptr)
                environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        QProcess run;
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {});
        if (!run.waitForFinished(180000))
            return "the check did not end";
        const std::string output = run.readAll().toStdString();
        return run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 ? std::string()
                                                                               : output;
    }

private:
    QTemporaryDir Home_;
    QString Display_;
    // Destroyed in reverse: the manager ends before its server.
    std::unique_ptr<QProcess> Server_ = std::make_unique<QProcess>();
    std::unique_ptr<QProcess> Manager_ = std::make_unique<QProcess>();
};

TEST(DesktopTest, EveryTextFitsAtEveryDensity) {
    for (std::size_t row = 0; row < std::size(Densities); ++row) {
        const Density& density = Densities[row];
        SCOPED_TRACE(density.What);
        const XSession session(density.XftDpi, false);
        const std::string check = "density " + std::to_string(row);
        EXPECT_EQ(session.Run(check.c_str(), {{"QT_FONT_DPI", density.FontDpi},
                                              {"QT_SCALE_FACTOR", density.ScaleFactor}}),
                  "");
    }
}

TEST(DesktopTest, WindowManagerCentresTheFramedWindowAndItsCloseButtonWrites) {
    const XSession session(120, true);
    EXPECT_EQ(session.Run("window manager", {}), "");
}

} // namespace

void RegisterDesktopChecks(const std::string& which) {
    if (which == "window manager") {
        ::testing::RegisterTest("OnThisDesktop", "WindowManager", nullptr, nullptr, __FILE__,
                                __LINE__, []() -> WindowTest* { return new WindowManagerCheck; });
        return;
    }
    const std::size_t row = std::stoul(which.substr(which.find(' ') + 1));
    ::testing::RegisterTest("OnThisDesktop", Densities[row].What, nullptr, nullptr, __FILE__,
                            __LINE__,
                            [row]() -> WindowTest* { return new DensityCheck(Densities[row]); });
}

} // namespace tallyvane
