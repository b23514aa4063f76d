#include "gui/shell/TextFileViewer.h"

#include "gui/shell/ProgramContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// The order is the search order of readText(). The last entry is a Qt resource path, which needs
// no file on the disk.
QStringList helpFileCandidates(const QString& name) {
    const QString programDirectory = QCoreApplication::applicationDirPath();
    return {QDir::current().filePath(name), QDir(programDirectory).filePath(name),
            QDir(programDirectory).filePath(u"../share/quorvane/"_s + name), u":/text/"_s + name};
}

} // namespace

TextFileViewer::TextFileViewer(ProgramContext& context, const char* procedure, const QString& title,
                               const QString& text)
    : ProcedureWindow(context, procedure)
    , m_text(new QPlainTextEdit(this))
    , m_popup(new QMenu(this)) {
    setWindowTitle(title);
    m_text->setObjectName(u"helpText"_s);
    m_text->setAccessibleName(title);
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setPlainText(text);
    m_text->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_text, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(m_text->mapToGlobal(at)); });
    setupPopup();

    auto* close = new QPushButton(u"&Close"_s, this);
    close->setObjectName(u"closeButton"_s);
    connect(close, &QPushButton::clicked, this, &ProcedureWindow::closeWindow);
    setEscapeButton(close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    resize(fontMetrics().averageCharWidth() * 90, fontMetrics().height() * 30);
}

// Returns the first candidate that opens. One that exists but does not open is passed over and
// leaves EACCES, even if the later ones are missing; ENOENT means that none exists. After a
// success errorNumber has no meaning. An empty file is a success with an empty text.
std::optional<QString> TextFileViewer::readText(const char* fileName, int& errorNumber) {
    errorNumber = ENOENT;
    for (const auto& candidate : helpFileCandidates(QString::fromLatin1(fileName))) {
        QFile file(candidate);
        if (!file.exists()) {
            continue;
        }
        if (file.open(QIODevice::ReadOnly)) {
            return QString::fromUtf8(file.readAll());
        }
        errorNumber = EACCES;
    }
    return std::nullopt;
}

bool TextFileViewer::reportUnreadable(ProgramContext& context, const char* fileName, int errorNumber) {
    context.errors().raise(
        shell::msg::FileLoadError,
        {.file = fileName, .errorText = std::strerror(errorNumber), .errorCode = errorNumber});
    return false;
}

// The caller has to be known before start(); null means that no window waits for this one.
void TextFileViewer::startFor(QWidget* caller) {
    if (caller != nullptr) {
        setCaller(caller);
    }
    start();
}

void TextFileViewer::setupPopup() {
    connect(m_popup->addAction(u"&Find..."_s), &QAction::triggered, this, &TextFileViewer::askToFind);
    connect(m_popup->addAction(u"Find &Next"_s), &QAction::triggered, this, [this] { find(m_lastSearch); });
    connect(m_popup->addAction(u"&Print..."_s), &QAction::triggered, this, &TextFileViewer::print);
    m_popup->addSeparator();
    auto* move = m_popup->addMenu(u"&Move"_s);
    // Evaluated when an action is triggered, so paging starts from the line of the text cursor,
    // not from the scroll position. The slots hold a copy, because this local is gone by then.
    const auto line = [this] { return m_text->textCursor().blockNumber(); };
    connect(move->addAction(u"&Top"_s), &QAction::triggered, this, [this] { moveTo(0); });
    // The target may lie outside the text, as moveTo() limits it: from block 3 with 30 lines per
    // page, 3 - 30 = -27 becomes 0.
    connect(move->addAction(u"Page &Up"_s), &QAction::triggered, this,
            [=, this] { moveTo(line() - linesPerPage()); });
    connect(move->addAction(u"Page &Down"_s), &QAction::triggered, this,
            [=, this] { moveTo(line() + linesPerPage()); });
    connect(move->addAction(u"&Bottom"_s), &QAction::triggered, this,
            [this] { moveTo(m_text->document()->blockCount() - 1); });
    m_popup->addSeparator();
    connect(m_popup->addAction(u"&Goto..."_s), &QAction::triggered, this, &TextFileViewer::gotoLine);
}

// A line that is only partly visible does not count: 610 pixels at 20 per line give 30. The
// minimum of 1 keeps paging moving in a very low window.
int TextFileViewer::linesPerPage() const {
    return std::max(1, m_text->viewport()->height() / m_text->fontMetrics().height());
}

// From the cursor on, then once more from the top.
bool TextFileViewer::find(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    // Find Next passes m_lastSearch itself, and assigning it to itself does no harm. An empty text
    // has returned before this, so it does not wipe out the last search.
    m_lastSearch = text;
    if (m_text->find(text)) {
        return true;
    }
    // The failed search left the cursor in place. It is kept here, because the second search
    // starts at the top and the user should not lose the position when that fails too.
    const auto cursor = m_text->textCursor();
    m_text->moveCursor(QTextCursor::Start);
    if (m_text->find(text)) {
        return true;
    }
    m_text->setTextCursor(cursor);
    return false;
}

void TextFileViewer::askToFind() {
    bool ok = false;
    const auto text =
        QInputDialog::getText(this, u"Find"_s, u"Find what:"_s, QLineEdit::Normal, m_lastSearch, &ok);
    // Cancel leaves the last search as it was, so Find Next still repeats it.
    if (ok) {
        find(text);
    }
}

void TextFileViewer::print() {
    // The printer belongs to the program context, so what is chosen in the dialog still holds for
    // the next print.
    QPrintDialog dialog(&context().printer(), this);
    if (dialog.exec() == QDialog::Accepted) {
        m_text->print(&context().printer());
    }
}

void TextFileViewer::moveTo(int line) {
    // A document has at least one block, even when empty, so `last` is never below 0 and the range
    // for the clamp is valid.
    const int last = m_text->document()->blockCount() - 1;
    QTextCursor cursor(m_text->document()->findBlockByNumber(std::clamp(line, 0, last)));
    m_text->setTextCursor(cursor);
    m_text->ensureCursorVisible();
}

void TextFileViewer::gotoLine() {
    bool ok = false;
    const int count = m_text->document()->blockCount();
    // The user counts lines from 1, the document from 0: the entry 12 goes to block 11. The dialog
    // limits the number to 1 up to the block count.
    const int line = QInputDialog::getInt(this, u"Goto"_s, u"Line:"_s, m_text->textCursor().blockNumber() + 1,
                                          1, count, 1, &ok);
    if (ok) {
        moveTo(line - 1);
    }
}

} // namespace qv::gui
