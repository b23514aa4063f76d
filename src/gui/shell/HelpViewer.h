#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QTextBrowser;

namespace qv::gui {

// The program's help: the pages that come with it, their contents page and an index of their
// headings, in a window of its own.
class HelpViewer final : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    void showContents();
    void showIndex();
    // A page by name ("import" for import.md); an unknown or empty name shows the contents.
    void showPage(const QString& page);

    // The page shown, by name ("" for the index).
    QString currentPage() const;
    QString currentText() const;

    static QStringList pages();
    static bool hasPage(const QString& page);

protected:
    // Escape closes the help, as it closes every window that is only read.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void present();
    static QString indexHtml();

    QTextBrowser* m_browser = nullptr;
    bool m_showingIndex = false;
    bool m_placed = false;
};

} // namespace qv::gui
