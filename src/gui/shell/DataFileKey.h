#pragma once

#include "gui/shell/GetPassword.h"

#include <optional>
#include <string>

namespace qv::store {
class Session;
}

namespace qv::gui {

class ProgramContext;

// At start, before any table opens: a data file under a start-up password opens only with it,
// asked with `prompt` ("Security Check"). False when the user cancelled or gave another password;
// the program then ends without a message, as for a refused start-up password. `entered` is what
// was given.
bool unlockDataFile(ProgramContext& context, const PasswordPrompt& prompt,
                    std::optional<std::string>& entered);

// Puts the data file under the key that the options ask for (see store::keyDataFileAsOptionsSay),
// behind a progress window that also waits, with Cancel, while other programs use the file.
// `session`, when given, lets go of the file first. `password` is the start-up password to put
// the file under. True when the file is under that key now.
bool keyDataFileAsOptionsSay(ProgramContext& context, store::Session* session,
                             const std::optional<std::string>& password);

// At start, once the start-up password was checked: the file under the key the options ask for,
// `entered` being the password given at this start.
void keyDataFileAtStart(ProgramContext& context, store::Session& session,
                        const std::optional<std::string>& entered);

// When the program closes, every window gone: the data file under a start-up password given in
// Options (ProgramContext::newStartupPassword), or under the owner key when it was cleared.
void keyDataFileAtClose(ProgramContext& context);

} // namespace qv::gui
