// SPDX-License-Identifier: MIT
// The yardstick for the window run: a bare Qt Widgets program that shows a
// window with an empty list view, as small as the program's own.
#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QListView(&window);
    list->setModel(new QStringListModel(&window));
    layout->addWidget(list);
    window.resize(565, 377);
    window.show();
    return QApplication::exec();
}
