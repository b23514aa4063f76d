#include "gui/import/ImportHelp.h"

#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

QStringList helpFileCandidates() {
    const QString name = QString::fromLatin1(ImportHelp::FileName);
    const QString programDirectory = QCoreApplication::applicationDirPath();
    return {QDir::current().filePath(name), QDir(programDirectory).filePath(name),
            QDir(programDirectory).filePath(u"../share/quorvane/"_s + name), u":/text/"_s + name};
}

} // namespace

ImportHelp::ImportHelp(ProgramContext& context, const QString& text)
    : ProcedureWindow(context, ProcedureName)
    , m_text(new QPlainTextEdit(this))
    , m_popup(new QMenu(this)) {
    setWindowTitle(u"Import Help"_s);
    m_text->setObjectName(u"helpText"_s);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setPlainText(text);
    m_text->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_text, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(m_text->mapToGlobal(at)); });
    setupPopup();

    auto* close = new QPushButton(u"&Close"_s, this);
    close->setObjectName(u"closeButton"_s);
    connect(close, &QPushButton::clicked, this, &ProcedureWindow::closeWindow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    resize(fontMetrics().averageCharWidth() * 90, fontMetrics().height() * 30);
}

ImportHelp* ImportHelp::open(ProgramContext& context) {
    int errorNumber = 0;
    const auto text = readText(errorNumber);
    if (!text) {
        context.errors().raise(
            shell::msg::FileLoadError,
            {.file = FileName, .errorText = std::strerror(errorNumber), .errorCode = errorNumber});
        return nullptr;
    }
    auto* window = new ImportHelp(context, *text);
    window->start();
    return window;
}

std::optional<QString> ImportHelp::readText(int& errorNumber) {
    errorNumber = ENOENT;
    for (const auto& candidate : helpFileCandidates()) {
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

// "Find" and "Print" are listed dimmed; the viewer moves by lines and pages.
void ImportHelp::setupPopup() {
    m_popup->addAction(u"&Find"_s)->setEnabled(false);
    m_popup->addAction(u"&Print"_s)->setEnabled(false);
    m_popup->addSeparator();
    auto* move = m_popup->addMenu(u"&Move"_s);
    const auto page = [this] {
        return std::max(1, m_text->viewport()->height() / m_text->fontMetrics().height());
    };
    const auto line = [this] { return m_text->textCursor().blockNumber(); };
    connect(move->addAction(u"&Top"_s), &QAction::triggered, this, [this] { moveTo(0); });
    connect(move->addAction(u"Page &Up"_s), &QAction::triggered, this,
            [=, this] { moveTo(line() - page()); });
    connect(move->addAction(u"Page &Down"_s), &QAction::triggered, this,
            [=, this] { moveTo(line() + page()); });
    connect(move->addAction(u"Bottom"_s), &QAction::triggered, this,
            [this] { moveTo(m_text->document()->blockCount() - 1); });
    m_popup->addSeparator();
    connect(m_popup->addAction(u"&Goto"_s), &QAction::triggered, this, &ImportHelp::gotoLine);
}

void ImportHelp::moveTo(int line) {
    const int last = m_text->document()->blockCount() - 1;
    QTextCursor cursor(m_text->document()->findBlockByNumber(std::clamp(line, 0, last)));
    m_text->setTextCursor(cursor);
    m_text->ensureCursorVisible();
}

void ImportHelp::gotoLine() {
    bool ok = false;
    const int count = m_text->document()->blockCount();
    const int line = QInputDialog::getInt(this, u"Goto"_s, u"Line:"_s, m_text->textCursor().blockNumber() + 1,
                                          1, count, 1, &ok);
    if (ok) {
        moveTo(line - 1);
    }
}

} // namespace qv::gui
