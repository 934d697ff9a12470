// Saves a picture of the whole screen (for looking at the application under Xvfb):
//   cadrix-screenshot out.png [delay-ms]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: cadrix-screenshot out.png [delay-ms]\n");
        return 2;
    }
    if (argc > 2)
        QThread::msleep(QByteArray(argv[2]).toUInt());
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "could not grab the screen\n");
        return 1;
    }
    return 0;
}
