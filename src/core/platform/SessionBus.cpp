#include "platform/SessionBus.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace qv::platform {
namespace {

constexpr const char* AddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// An address of no transport: connecting fails at once, and nothing is launched in its place.
constexpr const char* NoBus = "disabled:";

std::atomic<bool> busKeptOff = false;

} // namespace

bool hasSessionBus() {
    const char* address = std::getenv(AddressVariable);
    return address != nullptr && *address != '\0' && !(busKeptOff && std::string_view(address) == NoBus);
}

void startNoSessionBus() {
    if (!hasSessionBus()) {
        ::setenv(AddressVariable, NoBus, 1);
        busKeptOff = true;
    }
}

std::vector<char*> environmentForStartedPrograms() {
    const std::string_view own = std::string_view(AddressVariable);
    std::vector<char*> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (busKeptOff && text.starts_with(own) && text.size() > own.size() && text[own.size()] == '=' &&
            text.substr(own.size() + 1) == NoBus) {
            continue;
        }
        variables.push_back(*entry);
    }
    variables.push_back(nullptr);
    return variables;
}

} // namespace qv::platform
