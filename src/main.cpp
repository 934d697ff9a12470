#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cadrix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Norvo"));

    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    window.setWindowTitle(QStringLiteral("Norvo"));
    window.setFixedSize(480, 820);
    auto* placeholder = new QLabel(QStringLiteral("Norvo"), &window);
    placeholder->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(placeholder);
    window.show();
    return app.exec();
}
