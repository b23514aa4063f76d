#include "platform/DesktopWindowSource.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv::platform {
namespace {

// Without a display and without a session bus the accessibility library would end the process at
// its first call; the source must find out first and find nothing.
TEST(DesktopWindowSource, WithoutADesktopFindsNothingAndCarriesOn) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("AT_SPI_BUS_ADDRESS");
    DesktopWindowSource source;
    EXPECT_TRUE(source.topLevelWindows().empty());
    EXPECT_TRUE(source.childTexts({1, "Some Window"}).empty());
    EXPECT_FALSE(AccessibleDesktop().available());
}

} // namespace
} // namespace qv::platform
