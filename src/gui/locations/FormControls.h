#pragma once

class QLabel;
class QLineEdit;
class QString;
class QWidget;

namespace qv::gui {

// An entry of `width` characters that shows `status` in the status bar while it has the focus (and
// as its tip when `withTip`).
QLineEdit* formEntry(const QString& name, int width, const QString& status, bool withTip = false);

// A prompt whose access key moves the focus to `buddy`.
QLabel* formPrompt(const QString& text, QWidget* buddy);

} // namespace qv::gui
