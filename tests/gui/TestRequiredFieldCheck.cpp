/*
 * Checks how RequiredFieldCheck finds the marked controls of a window, which of them it counts as
 * empty, and how it names the first one. A test fills a two-page form, empties chosen controls,
 * then calls setUp once and check one or more times. A failed check shows one message built from a
 * template, brings the control's page forward and gives it the focus. The message's prompt comes
 * from the label before the control, or from a group box's own title.
 */
#include "gui/shell/RequiredFieldCheck.h"
#include "support/GuiTestContext.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

namespace {

// Prompts and controls in window order, the way forms are laid out.
struct Window {
    // The one member held by value; the pointers below are owned through Qt's parent chain and die
    // with it.
    QWidget widget;
    QTabWidget* sheet = nullptr;
    QLineEdit* description = nullptr;
    QComboBox* category = nullptr;
    QSpinBox* rating = nullptr;
    QGroupBox* choice = nullptr;
    QLineEdit* comments = nullptr;

    Window() {
        auto* layout = new QVBoxLayout(&widget);
        sheet = new QTabWidget(&widget);
        layout->addWidget(sheet);
        // Made without a parent, because addTab hands the page over to the tab widget.
        auto* general = new QWidget;
        auto* generalLayout = new QVBoxLayout(general);
        // The label comes directly before its control. Its ampersand and colon do not appear in
        // the message: "&Description:" is shown as "Description" in quotes.
        generalLayout->addWidget(new QLabel(u"&Description:"_s, general));
        description = new QLineEdit(general);
        description->setObjectName(u"Description"_s);
        // The status tip and the tool tip differ, so the template test can tell which placeholder
        // took which text.
        description->setStatusTip(u"What the site is about"_s);
        description->setToolTip(u"Description of site"_s);
        generalLayout->addWidget(description);
        generalLayout->addWidget(new QLabel(u"Category:"_s, general));
        category = new QComboBox(general);
        // Editable, so that a test can set a text, even one of blanks, that is not in the list.
        category->setEditable(true);
        generalLayout->addWidget(category);
        generalLayout->addWidget(new QLabel(u"Rating:"_s, general));
        rating = new QSpinBox(general);
        generalLayout->addWidget(rating);
        // A group of options has no label in front; its title serves as the prompt, again without
        // the ampersand.
        choice = new QGroupBox(u"&Action"_s, general);
        auto* choiceLayout = new QVBoxLayout(choice);
        choiceLayout->addWidget(new QRadioButton(u"One"_s, choice));
        choiceLayout->addWidget(new QRadioButton(u"Two"_s, choice));
        generalLayout->addWidget(choice);
        sheet->addTab(general, u"General"_s);
        auto* more = new QWidget;
        auto* moreLayout = new QVBoxLayout(more);
        moreLayout->addWidget(new QLabel(u"Comments:"_s, more));
        comments = new QLineEdit(more);
        moreLayout->addWidget(comments);
        sheet->addTab(more, u"More"_s);
        // The list type is spelled out because the pointers have different types, from which the
        // compiler could not deduce one.
        for (QWidget* control :
             std::initializer_list<QWidget*>{description, category, rating, choice, comments}) {
            gui::RequiredFieldCheck::markRequired(control);
        }
    }
    // Gives every required control a value that counts as entered, so a test can empty just the
    // ones it is about. One checked radio button is enough for the group.
    void fillAll() {
        description->setText(u"x"_s);
        category->setEditText(u"News"_s);
        rating->setValue(3);
        choice->findChild<QRadioButton*>()->setChecked(true);
        comments->setText(u"y"_s);
    }
};

} // namespace

class TestRequiredFieldCheck final : public QObject {
    Q_OBJECT
private slots:
    void init() { m_test.emplace(); }
    void cleanup() { m_test.reset(); }

    // The first empty control gets the focus; the message names its prompt in quotes.
    void firstEmptyControlIsNamed_data() {
        QTest::addColumn<QString>("empty");
        QTest::addColumn<QString>("message");
        QTest::newRow("entry") << u"description"_s << u"\"Description\" must be entered."_s;
        QTest::newRow("combo box") << u"category"_s << u"\"Category\" must be entered."_s;
        QTest::newRow("spin box at zero") << u"rating"_s << u"\"Rating\" must be entered."_s;
        QTest::newRow("option group") << u"choice"_s << u"\"Action\" must be entered."_s;
        QTest::newRow("on another tab") << u"comments"_s << u"\"Comments\" must be entered."_s;
    }
    void firstEmptyControlIsNamed() {
        QFETCH(QString, empty);
        QFETCH(QString, message);
        Window window;
        window.fillAll();
        QWidget* control = nullptr;
        if (empty == u"description"_s) {
            window.description->clear();
            control = window.description;
        } else if (empty == u"category"_s) {
            // Two blanks must count as empty, just like no text at all.
            window.category->setEditText(u"  "_s);
            control = window.category;
        } else if (empty == u"rating"_s) {
            // A spin box always holds a number, so zero is what counts as not entered.
            window.rating->setValue(0);
            control = window.rating;
        } else if (empty == u"choice"_s) {
            auto* radio = window.choice->findChild<QRadioButton*>();
            // An exclusive radio button that is checked cannot be unchecked by itself, so the
            // exclusiveness is switched off first; otherwise the group would stay filled.
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            control = window.choice;
        } else {
            // This entry is on the second page while the first is showing, so the check has to
            // look beyond the current page.
            window.comments->clear();
            control = window.comments;
        }
        window.widget.show();
        // Only an active window can give the focus to a control, and the last check of this test
        // depends on that.
        QVERIFY(QTest::qWaitForWindowActive(&window.widget));
        gui::RequiredFieldCheck check(m_test->errors());
        check.setUp(&window.widget);
        // All five marked controls are found, on both pages and whether empty or filled.
        QCOMPARE(check.entries().size(), std::size_t(5));
        QVERIFY(!check.check());
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].caption, "Missing Information");
        QCOMPARE(QString::fromStdString(shown[0].text), message);
        QCOMPARE(shown[0].icon, shell::MessageIcon::Information);
        QCOMPARE(shown[0].buttons, shell::MessageButtons::Ok);
        // A group box may leave the focus to one of its radio buttons, so the focus inside the
        // control counts too.
        QTRY_VERIFY(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()));
    }

    // Disabled and hidden controls are passed over; with visibleOnly so are those on other pages.
    void controlsThatDoNotCountArePassedOver() {
        Window window;
        window.fillAll();
        // Three controls are left empty, each for another reason to be passed over: the
        // description is disabled, the category is hidden and the comments are on the other page.
        window.description->clear();
        window.description->setEnabled(false);
        window.category->setEditText(QString());
        window.category->hide();
        window.comments->clear();
        window.widget.show();
        gui::RequiredFieldCheck check(m_test->errors());
        check.setUp(&window.widget);
        // With true all three are passed over, so the check succeeds. Without it the page no
        // longer matters, and the comments are reported while the other two are still skipped.
        QVERIFY(check.check(true));
        QVERIFY(!check.check());
        QCOMPARE(m_test->messages().shown().back().text, "\"Comments\" must be entered.");
        // The failed check has turned to the second page, index 1, so that the user can see the
        // control.
        QCOMPARE(window.sheet->currentIndex(), 1);
        window.comments->setText(u"filled"_s);
        // The earlier message is removed, so the empty list below proves that a check that
        // succeeds shows nothing.
        m_test->messages().clear();
        QVERIFY(check.check());
        QVERIFY(m_test->messages().shown().empty());
    }

    void templateTakesEveryPlaceholder() {
        Window window;
        window.fillAll();
        window.description->clear();
        // The caption and the template replace the standard ones. Upper and lower case do not
        // matter in a placeholder, as @prompt and @PROMPT give the same text.
        gui::RequiredFieldCheck check(m_test->errors(), u"Wizard"_s,
                                      u"@prompt / @Msg / @TIP / @field / @PROMPT"_s);
        check.setUp(&window.widget);
        // The window is not shown in this test, so a control that is merely not on screen yet
        // still counts; only one hidden on purpose is passed over.
        QVERIFY(!check.check());
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown[0].caption, "Wizard");
        // In order: the quoted prompt, the status tip, the tool tip, then the quoted prompt twice
        // more, for @field and @PROMPT.
        QCOMPARE(shown[0].text, "\"Description\" / What the site is about / Description of site / "
                                "\"Description\" / \"Description\"");
    }

private:
    std::optional<test::GuiTestContext> m_test;
};

QTEST_MAIN(TestRequiredFieldCheck)
#include "TestRequiredFieldCheck.moc"
