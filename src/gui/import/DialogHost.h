#pragma once

#include "gui/shell/WindowHost.h"

#include <QPointer>

#include <functional>

class QWidget;

namespace qv::gui {

// Hosts a window outside the frame's multi-document area, as a dialog over the frame (or on its
// own when there is no frame): the category dialog and form that an import run opens.
class DialogHost final : public WindowHost {
public:
    explicit DialogHost(QWidget* owner)
        : m_owner(owner) {}
    QWidget* adopt(QWidget* content, Qt::WindowFlags flags = {}) override;

private:
    QPointer<QWidget> m_owner;
};

class ProgramContext;

// Runs `start` (a window's start) with a DialogHost over the frame as the host; the program's host
// stays as it was.
bool startAsDialog(ProgramContext& context, const std::function<bool()>& start);

} // namespace qv::gui
