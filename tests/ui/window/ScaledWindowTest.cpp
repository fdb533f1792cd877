// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "DesignScale.h"

namespace tallyvane {
namespace {

using ScaledWindowTest = WindowTest;

// Run only on a screen of another density (see CMakeLists.txt).
TEST_F(ScaledWindowTest, SmallerScreenKeepsTheArrangement) {
    PrepareStart();
    TMF& window = OpenWindow();
    const int zero = DesignScale::ZeroHeight(window.font());
    ASSERT_NE(zero, 16) << "run on the design screen, where nothing is scaled";
    EXPECT_EQ(window.width() < 468, zero < 16);

    QWidget* mainPan = Find<QWidget>("MainPan");
    QWidget* logDisp = Find<QWidget>("LogDisp");
    QWidget* bar = Find<QWidget>("Splitter1");
    QWidget* panel2 = Find<QWidget>("Panel2");
    // Log view, bar and settings panel side by side across the panel's inside.
    EXPECT_EQ(logDisp->x(), 1);
    EXPECT_EQ(bar->x(), logDisp->geometry().right() + 1);
    EXPECT_EQ(panel2->x(), bar->geometry().right() + 1);
    EXPECT_EQ(panel2->geometry().right(), mainPan->width() - 2);
    EXPECT_LE(panel2->width(), 3);
    // The buttons stay in the window, beside each other.
    EXPECT_LT(Find<QWidget>("CopyBut")->geometry().right(), Find<QWidget>("PrintBut")->x());
    EXPECT_LE(Find<QWidget>("PrintBut")->geometry().right(), window.width());

    // The splitter's limit comes from the scaled sizes; MinSize stays 5.
    SendMouse(bar, QEvent::MouseButtonPress, {2, 50}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseButtonRelease, {2, 50}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(logDisp->width(), mainPan->width() - 5 - bar->width());
    SendMouse(bar, QEvent::MouseButtonPress, {2, 50}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseButtonRelease, {-1000, 50}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(logDisp->width(), 5);
}

} // namespace
} // namespace tallyvane
