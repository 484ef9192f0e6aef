#include "AppForms.h"
#include "Unit1.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QCoreApplication::setApplicationName(QStringLiteral("tsifrolov"));

    try {
        AppForms forms;
        Form1->show();
        return QApplication::exec();
    } catch (const std::exception &e) {
        const QString message = QString::fromLocal8Bit(e.what());
        std::fprintf(stderr, "tsifrolov: %s\n", e.what());
        QMessageBox::critical(nullptr, QStringLiteral("Цифролов"), message);
        return 1;
    }
}
