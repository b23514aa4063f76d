#pragma once

#include "store/FileHistory.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <string_view>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QWidget;

namespace qv::store {
class Session;
}

namespace qv::gui {

// The controls that the windows naming a file to read or write (import, export) share.

// An editable file name with the names used before (History) in its drop list, and "&Browse".
struct FileNameField {
    QComboBox* name = nullptr;
    QStandardItemModel* history = nullptr;
    QPushButton* browse = nullptr;

    FileNameField(QWidget* parent, int maximumLength);
    QHBoxLayout* row() const;
    // The drop list read afresh from History; the name shown stays as it is.
    void reload(store::Session& session, std::string_view type, const QString& heading);
};

// A prompt and a drop list of every category.
struct CategoryField {
    QLabel* prompt = nullptr;
    QComboBox* category = nullptr;

    CategoryField(QWidget* parent, const QString& promptText);
    QHBoxLayout* row() const;
    void setVisible(bool visible);
    // The categories read afresh; the one shown stays chosen when it still exists.
    void reload(store::Session& session);
};

// "&OK" (the default button), "Cancel" (Escape, in a window of the framework) and "Help!".
struct DialogButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* help = nullptr;

    explicit DialogButtons(QWidget* parent);
    // The buttons at the right; `leading` (if any) at the left.
    QHBoxLayout* row(QWidget* leading = nullptr) const;
};

// A boxed group of radio buttons.
QGroupBox* radioGroup(QWidget* parent, const QString& title, const QString& name, const QStringList& texts,
                      QButtonGroup*& group);
// The value a radio button stands for: its text without the "&".
QString buttonValue(const QAbstractButton* button);
QString checkedValue(const QButtonGroup* group);
// Turns on the button of `value` (trailing blanks ignored); without one no button is on.
void checkValue(QButtonGroup* group, const std::string& value);

// A file dialog may change the process's directory; the data files and relative names are found
// through the directory that was current when the window opened.
class WorkingDirectory final {
public:
    WorkingDirectory();
    void restore() const;

private:
    std::filesystem::path m_directory;
};

} // namespace qv::gui
