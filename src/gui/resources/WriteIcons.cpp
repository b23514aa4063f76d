// Writes the program's icon as PNG files for the desktop: OUTDIR/<size>x<size>/quorvane.png.
#include "gui/shell/Icons.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    // At least a folder and one size are needed. Exit code 2 means wrong usage, 1 a failed icon.
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv_icon_writer OUTDIR SIZE...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QIcon icon = qv::gui::icons::program();
    for (int i = 2; i < argc; ++i) {
        // Text that is not a number becomes 0, so the test below rejects "abc" as well as negative
        // sizes.
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        const QString directory = folder + QStringLiteral("/%1x%1").arg(size);
        // save() creates no folders, so mkpath() must come first. The first failure stops the run;
        // icons already written stay.
        if (size <= 0 || !QDir().mkpath(directory) ||
            !icon.pixmap(size, size).save(directory + QStringLiteral("/quorvane.png"))) {
            std::fprintf(stderr, "qv_icon_writer: cannot write the %s pixel icon\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
