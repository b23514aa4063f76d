/*
 * Checks which tab captions setUpTabHighlighting() greys in a window with two tab widgets, one of
 * them marked by the property "wizard". The colours are read from the tab bars before and after
 * the selection moves.
 */
#include "gui/shell/TabHighlighting.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace qv;

class TestTabHighlighting final : public QObject {
    Q_OBJECT
private slots:
    // Unselected captions are grey, the selected one keeps the default colour, as the selection moves.
    void unselectedTabsAreGrey() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* sheet = new QTabWidget(&window);
        auto* wizard = new QTabWidget(&window);
        // Has to be set before the set-up call below; the marked widget keeps its default colours.
        wizard->setProperty("wizard", true);
        layout->addWidget(sheet);
        layout->addWidget(wizard);
        for (const auto& name : {u"Description"_s, u"Location"_s, u"Category"_s}) {
            sheet->addTab(new QWidget, name);
            wizard->addTab(new QWidget, name);
        }
        gui::setUpTabHighlighting(&window);
        const auto colours = [](QTabWidget* tabs) {
            QList<QColor> list;
            for (int i = 0; i < tabs->count(); ++i) {
                // An invalid QColor stands for "no colour of its own", which is how the default
                // shows in the lists compared below.
                list.push_back(tabs->tabBar()->tabTextColor(i));
            }
            return list;
        };
        QCOMPARE(colours(sheet), (QList<QColor>{QColor(), gui::unselectedTabColor, gui::unselectedTabColor}));
        QCOMPARE(gui::unselectedTabColor, QColor(0xA3A3A3));
        // With index 2 selected, tab 0 turns from default to grey and tab 2 from grey to default,
        // while tab 1 stays grey.
        sheet->setCurrentIndex(2);
        QCOMPARE(colours(sheet), (QList<QColor>{gui::unselectedTabColor, gui::unselectedTabColor, QColor()}));
        QCOMPARE(colours(wizard), (QList<QColor>{QColor(), QColor(), QColor()}));
        // Set up twice, the sheet is refreshed once per change all the same.
        gui::setUpTabHighlighting(&window);
        sheet->setCurrentIndex(1);
        QCOMPARE(colours(sheet), (QList<QColor>{gui::unselectedTabColor, QColor(), gui::unselectedTabColor}));
    }
};

QTEST_MAIN(TestTabHighlighting)
#include "TestTabHighlighting.moc"
