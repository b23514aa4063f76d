// Writes the program's icon for the desktop: OUTDIR/<size>x<size>/quorvane.png for each size, and
// OUTDIR/scalable/quorvane.svg for the word "scalable".
#include "gui/shell/Icons.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

// The icon's own drawing, recorded as vector paths rather than a picture of it.
bool writeScalable(const QIcon& icon, const QString& directory) {
    constexpr int side = 256;
    // Size and view box are both 256 by 256, so one unit of the drawing is one unit of the file
    // and the icon fills it.
    QSvgGenerator svg;
    svg.setFileName(directory + QStringLiteral("/quorvane.svg"));
    svg.setSize(QSize(side, side));
    svg.setViewBox(QRect(0, 0, side, side));
    svg.setTitle(QStringLiteral("Quorvane Pro"));
    svg.setDescription(QStringLiteral("The icon of the Quorvane Pro bookmark manager"));
    QPainter painter;
    // Fails when the output file cannot be opened for writing.
    if (!painter.begin(&svg)) {
        return false;
    }
    icon.paint(&painter, QRect(0, 0, side, side));
    return painter.end();
}

} // namespace

// Returns 0 when everything was written, 2 for missing arguments and 1 at the first icon that
// fails; icons written before that stay on disk. The application object comes first because
// pixmaps need it.
int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv_icon_writer OUTDIR SIZE|scalable...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QIcon icon = qv::gui::icons::program();
    for (int i = 2; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        if (name == QStringLiteral("scalable")) {
            const QString directory = folder + QStringLiteral("/scalable");
            if (!QDir().mkpath(directory) || !writeScalable(icon, directory)) {
                std::fprintf(stderr, "qv_icon_writer: cannot write the scalable icon\n");
                return 1;
            }
            continue;
        }
        // Text that is not a number gives 0, which the check below refuses before a folder is made
        // for it.
        const int size = name.toInt();
        // Both places marked %1 take the same value, so 48 gives "/48x48".
        const QString directory = folder + QStringLiteral("/%1x%1").arg(size);
        if (size <= 0 || !QDir().mkpath(directory) ||
            !icon.pixmap(size, size).save(directory + QStringLiteral("/quorvane.png"))) {
            std::fprintf(stderr, "qv_icon_writer: cannot write the %s pixel icon\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
