#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace qv::gui {

class ProgramContext;

// At start, before any table opens: when data files of an older version lie in the data folder,
// asks whether to copy them into the new format and, on Yes, copies them behind a progress window
// and shows what came over. An owner password other than the store's is asked for.
void offerOlderDataCopy(ProgramContext& context);

// Where the owner password of an older installation comes from: a dialog, or a test's answer
// (nothing when the user cancelled).
using OwnerPasswordPrompt = std::function<std::optional<std::string>(QWidget* parent)>;
void setOwnerPasswordPrompt(OwnerPasswordPrompt prompt);

} // namespace qv::gui
