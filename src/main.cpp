/*
 * Builds the Qt application, wraps it in CadrixApp and runs its loop.
 */
#include "app/CadrixApp.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    cadrix::CadrixApp app(application);
    return app.exec();
}
