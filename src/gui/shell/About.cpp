/*
 * Builds the whole About window in its constructor: a centred column of logo and labels above a
 * row with the Close and Help buttons. The version comes from the context and the library version
 * from the store, while build number and date are constants in the code. Nothing is refreshed
 * later, so the labels keep what they showed when the window was made.
 */
#include "gui/shell/About.h"

#include "gui/shell/HelpViewer.h"
#include "gui/shell/Icons.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "shell/Dates.h"
#include "store/Sqlite.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {

About::About(ProgramContext& context, QWidget* parent)
    : ProcedureWindow(context, "About", shell::Request::None, parent) {
    setWindowTitle(u"About"_s);
    setWindowIcon(icons::program());
    setRemembersPosition(false);
    setResizable(false);
    setHostFlags(DialogFrame);
    setHelpPage(u"contents"_s);

    auto* logo = new QLabel(this);
    // The device pixel ratio is passed along so that the logo can be drawn at the screen's real
    // resolution.
    logo->setPixmap(icons::logo(QSize(300, 90), devicePixelRatioF()));
    logo->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(u"Version "_s + toQt(context.values().version), this);
    version->setObjectName(u"version"_s);
    auto* build = new QLabel(u"Build "_s + QString::number(buildNumber), this);
    build->setObjectName(u"build"_s);
    auto* date = new QLabel(buildDateText(), this);
    date->setObjectName(u"buildDate"_s);
    auto* library = new QLabel(u"Store library: "_s + toQt(store::storeLibraryVersion()), this);
    library->setObjectName(u"storeLibrary"_s);
    for (auto* label : {version, build, date, library}) {
        label->setAlignment(Qt::AlignCenter);
    }
    auto* close = new QPushButton(u"Cl&ose"_s, this);
    close->setObjectName(u"closeButton"_s);
    // Makes Enter press Close.
    close->setDefault(true);
    auto* help = new QPushButton(u"&Help"_s, this);
    help->setObjectName(u"helpButton"_s);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(help);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logo);
    layout->addWidget(version);
    layout->addWidget(build);
    layout->addWidget(date);
    layout->addWidget(library);
    // A gap of half a text line, so it follows the font: a height of 16 gives 8 pixels.
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint, so longer texts widen it instead of being cut
    // off.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setEscapeButton(close);
    connect(close, &QPushButton::clicked, this, &About::closeWindow);
    // The explicit this-> is needed: plain "context" would name the constructor's parameter, which
    // the lambda does not capture.
    connect(help, &QPushButton::clicked, this, [this] { this->context().help().showContents(); });
}

QString About::buildDateText() {
    // The day number is optional, so a fallback must be given even though the date is fixed.
    return toQt(shell::shortDate(shell::dayNumber(1999, 8, 2).value_or(0)));
}

} // namespace qv::gui
