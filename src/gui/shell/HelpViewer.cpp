/*
 * Shows Markdown help pages from the program's resources in a text browser, along with an index
 * built from their headings. Pages go by file name without the extension; pageUrl and helpRoot
 * turn a name into the address the browser loads or the path that files are read from. The index
 * is generated HTML and no page, so m_showingIndex records when it is on screen. Both ways of
 * showing something end in present, which brings the window to the front.
 */
#include "gui/shell/HelpViewer.h"

#include "gui/shell/Icons.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

const QString helpRoot = u":/help/"_s;
const QString contentsPage = u"contents"_s;

QUrl pageUrl(const QString& page) {
    return QUrl(u"qrc:/help/"_s + page + u".md"_s);
}

struct IndexEntry {
    QString heading;
    QString page;
};

// Only first and second level headings count: "## File types" is cut after its first blank and
// gives "File types", while a line starting with "### " matches neither prefix. A page that cannot
// be opened adds no entries.
std::vector<IndexEntry> headingsOf(const QString& page) {
    std::vector<IndexEntry> entries;
    QFile file(helpRoot + page + u".md"_s);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return entries;
    }
    const auto lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const auto& line : lines) {
        if (line.startsWith(u"# "_s) || line.startsWith(u"## "_s)) {
            entries.push_back({line.mid(line.indexOf(u' ') + 1).trimmed(), page});
        }
    }
    return entries;
}

} // namespace

HelpViewer::HelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_browser(new QTextBrowser(this)) {
    setWindowTitle(u"Quorvane Pro Help"_s);
    setWindowIcon(icons::program());
    // An open help window does not count when Qt looks for the last window closed, so it does not
    // keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_browser->setObjectName(u"helpText"_s);
    m_browser->setAccessibleName(u"Help page"_s);
    m_browser->setOpenExternalLinks(true);
    m_browser->setSearchPaths({helpRoot});
    auto* contents = new QPushButton(u"&Contents"_s, this);
    contents->setObjectName(u"contentsButton"_s);
    auto* index = new QPushButton(u"&Index"_s, this);
    index->setObjectName(u"indexButton"_s);
    auto* back = new QPushButton(u"&Back"_s, this);
    back->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(index);
    buttons->addWidget(back);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);
    resize(fontMetrics().averageCharWidth() * 90, fontMetrics().height() * 34);
    connect(contents, &QPushButton::clicked, this, &HelpViewer::showContents);
    connect(index, &QPushButton::clicked, this, &HelpViewer::showIndex);
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    // Following a link out of the index changes the source without going through showPage, so the
    // flag is cleared here too.
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] { m_showingIndex = false; });
}

QStringList HelpViewer::pages() {
    QStringList names;
    for (const auto& entry : QDir(helpRoot).entryList({u"*.md"_s}, QDir::Files, QDir::Name)) {
        // Drops ".md", so "import.md" becomes "import", the form that showPage and hasPage take.
        names.push_back(entry.chopped(3));
    }
    return names;
}

bool HelpViewer::hasPage(const QString& page) {
    return !page.isEmpty() && QFile::exists(helpRoot + page + u".md"_s);
}

void HelpViewer::showContents() {
    showPage(contentsPage);
}

void HelpViewer::showPage(const QString& page) {
    m_showingIndex = false;
    m_browser->setSource(pageUrl(hasPage(page) ? page : contentsPage), QTextDocument::MarkdownResource);
    present();
}

QString HelpViewer::indexHtml() {
    std::vector<IndexEntry> entries;
    for (const auto& page : pages()) {
        const auto headings = headingsOf(page);
        entries.insert(entries.end(), headings.begin(), headings.end());
    }
    // The headings of all pages are merged into one alphabetical list, regardless of case.
    std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return QString::compare(a.heading, b.heading, Qt::CaseInsensitive) < 0;
    });
    QString html = u"<h1>Index</h1><p>"_s;
    for (const auto& entry : entries) {
        // Both values go in with one arg call, so a "%1" inside a heading is not taken for a
        // placeholder. A link leads to the top of its page, not to the heading.
        html +=
            u"<a href=\"%1\">%2</a><br>"_s.arg(pageUrl(entry.page).toString(), entry.heading.toHtmlEscaped());
    }
    return html + u"</p>"_s;
}

void HelpViewer::showIndex() {
    // setHtml leaves the browser's source at the page shown before, so without this flag
    // currentPage would still name that page.
    m_showingIndex = true;
    m_browser->setHtml(indexHtml());
    present();
}

QString HelpViewer::currentPage() const {
    const auto source = m_browser->source();
    return m_showingIndex || source.isEmpty() ? QString() : source.fileName().chopped(3);
}

QString HelpViewer::currentText() const {
    return m_browser->toPlainText();
}

void HelpViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpViewer::present() {
    // Only the first showing centres the window; later ones keep the place the user gave it.
    if (!m_placed) {
        // Where the window manager would put it may be half off the screen; the middle is not.
        m_placed = true;
        if (const auto* screen = QGuiApplication::primaryScreen()) {
            // The window's own middle is subtracted to get its top left corner: on an available
            // area of 1920 by 1040 at the origin, an 800 by 600 window has 959,519 minus 399,299
            // and moves to 560,220.
            move(screen->availableGeometry().center() - rect().center());
        }
    }
    // show alone would leave a minimised window minimised.
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

} // namespace qv::gui
