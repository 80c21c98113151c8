// The least Qt Widgets program with a window of seven buttons: the yardstick for start-up time.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Seven buttons"));
    for (int i = 0; i < 7; ++i) {
        auto* button = new QPushButton(QStringLiteral("Button %1").arg(i + 1), &window);
        button->setGeometry(32, 8 + 26 * i, 142, 20);
    }
    window.resize(215, 254);
    window.show();
    return application.exec();
}
