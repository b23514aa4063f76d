#pragma once

#include <vector>

namespace qv::platform {

// The desktop session's message bus (D-Bus), which the tray, the accessibility bridge and the window
// capture talk over. Without one the bus library starts a bus of its own for the display, and the
// accessibility bus with its registry comes along on the first capture; none of them ends with the
// program.
bool hasSessionBus();

// First thing in main(): without a session bus the program starts none (and so no accessibility bus
// either); the programs it starts get the environment as it was.
void startNoSessionBus();

// The environment for a program the launcher starts: the process's own, without the setting above.
std::vector<char*> environmentForStartedPrograms();

} // namespace qv::platform
