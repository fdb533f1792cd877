// SPDX-License-Identifier: MIT
// The window while a slow server takes the job: a proxy in front of the
// test's cupsd holds Create-Job until the test lets it go.
#include "PrintSupport.h"

#include "CodePageEdit.h"
#include "LogFile.h"
#include "LogView.h"
#include "MainCode.h"
#include "TempFolder.h"
#include "WindowStart.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tallyvane::test {
namespace {

// Only against a test that hangs: every wait below ends on its event.
constexpr int GiveUpMs = 120000;

// Runs the event loop until `done` holds; false when it never did.
bool RunUntil(const std::function<bool()>& done) {
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.start(GiveUpMs);
    while (!done() && giveUp.isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        Paints += event->type() == QEvent::Paint ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

// The lines the proxy has written so far.
class Proxy {
public:
    Proxy(const std::string& listen, const std::string& cupsd) {
        QObject::connect(&Process_, &QProcess::readyReadStandardOutput, [this] {
            while (Process_.canReadLine()) {
                Said_ << QString::fromUtf8(Process_.readLine()).trimmed();
            }
        });
        Process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Process_.start(QStringLiteral("python3"),
                       {QStringLiteral(TALLYVANE_HOLDING_PROXY), QString::fromStdString(listen),
                        QString::fromStdString(cupsd), QString::number(GiveUpMs / 1000)});
    }
    ~Proxy() {
        Process_.kill();
        Process_.waitForFinished();
    }
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    bool WaitFor(const QString& word) {
        return RunUntil([this, &word] { return Said_.contains(word); });
    }
    bool Said(const QString& word) const { return Said_.contains(word); }
    void Release() { Process_.write("release\n"); }

private:
    QProcess Process_;
    QStringList Said_;
};

void UseServer(const std::string& socket) {
    qputenv("CUPS_SERVER", QByteArray::fromStdString(socket));
    cupsSetServer(nullptr);
}

TEST(PrintHandOver, WindowGoesOnWhileTheServerIsSlowToTakeTheJob) {
    CupsQueue queue;
    queue.MakeDefault();
    const std::string cupsd = CupsRoot() + "/cups.sock";
    const std::string slow = CupsRoot() + "/" + queue.Name() + ".sock";
    Proxy proxy(slow, cupsd);
    ASSERT_TRUE(proxy.WaitFor(QStringLiteral("ready")));
    UseServer(slow);

    TempFolder folder;
    WindowStart start;
    start.LogPath = LogFileName(folder.Path().c_str(), {});
    start.ClockSource = [] { return LocalDateTime{2024, 3, 5, 14, 7, 9}; };
    start.CodePage = 1252;
    start.PrintModule = TALLYVANE_PRINT_MODULE_PATH;
    auto window = std::make_unique<TMF>(start);
    window->show();
    PaintCounter painted;
    window->LogDisp->viewport()->installEventFilter(&painted);

    BoxAnswerer answerer(Answer::OkButton);
    window->PrintBut->click();
    ASSERT_TRUE(proxy.WaitFor(QStringLiteral("holding")));

    // The job is held: the window still repaints and takes typing.
    const int paintsBefore = painted.Paints;
    window->LogDisp->viewport()->update();
    EXPECT_TRUE(RunUntil([&] { return painted.Paints > paintsBefore; }));
    window->Mess1->setFocus();
    const QString typed = window->Mess1->text() + QStringLiteral("x");
    QCoreApplication::postEvent(window->Mess1, new QKeyEvent(QEvent::KeyPress, Qt::Key_X,
                                                             Qt::NoModifier, QStringLiteral("x")));
    EXPECT_TRUE(RunUntil([&] { return window->Mess1->text() == typed; }));

    // A second print meanwhile asks, then fails; nothing more is printed.
    window->PrintBut->click();
    ASSERT_TRUE(RunUntil([&] { return answerer.Seen().size() >= 3; }));
    EXPECT_EQ(answerer.Seen()[1].Text, QStringLiteral("Really print?"));
    EXPECT_EQ(answerer.Seen()[2].Caption, QStringLiteral("Tallyvane"));
    EXPECT_EQ(answerer.Seen()[2].Text, QStringLiteral("Printing in progress."));
    // All of it while the proxy still held the first job.
    EXPECT_FALSE(proxy.Said(QStringLiteral("released")));

    proxy.Release();
    ASSERT_TRUE(proxy.WaitFor(QStringLiteral("released")));
    // The window's end waits for the hand-off.
    window.reset();
    UseServer(cupsd);
    EXPECT_EQ(queue.JobCount(), 1);
    const PrintedJob job = queue.LastJob();
    ASSERT_FALSE(job.Words.empty());
    EXPECT_EQ(job.Words.front().Text, "Tallyvane");
}

} // namespace
} // namespace tallyvane::test
