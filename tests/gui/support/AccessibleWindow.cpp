// A window for the tests that read other programs' windows through the accessibility bus: a title,
// an entry holding an address, optionally a list of many rows after it, a label and a status line,
// and on the line "hang" from standard input a main thread that stops answering (it says "hanging"
// first).
//
//   qv_accessible_window TITLE ADDRESS [ROWS [LABEL [STATUS]]]

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: qv_accessible_window TITLE ADDRESS [ROWS [LABEL [STATUS]]]\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(argv[1]));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLineEdit(QString::fromUtf8(argv[2])));
    const int rows = argc > 3 ? std::atoi(argv[3]) : 0;
    if (rows > 0) {
        QStringList items;
        items.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            items.push_back(QStringLiteral("row %1").arg(row));
        }
        auto* list = new QListWidget;
        list->setUniformItemSizes(true);
        list->addItems(items);
        layout->addWidget(list);
    }
    if (argc > 4) {
        layout->addWidget(new QLabel(QString::fromUtf8(argv[4])));
    }
    if (argc > 5) {
        auto* status = new QStatusBar;
        status->showMessage(QString::fromUtf8(argv[5]));
        layout->addWidget(status);
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [] {
        char line[64] = {};
        if (::read(STDIN_FILENO, line, sizeof line - 1) > 0 && QByteArray(line).startsWith("hang")) {
            std::puts("hanging");
            std::fflush(stdout);
            // Until the test ends the program, nothing on this thread answers.
            for (;;) {
                ::pause();
            }
        }
    });
    window.resize(480, 320);
    window.show();
    return QApplication::exec();
}
