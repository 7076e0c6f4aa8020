#pragma once

#include <string>
#include <string_view>

namespace nimbrel {

// A session-bus address left in the environment after its bus has gone (a
// terminal multiplexer's shell outlives the login that started it) names a
// socket that no longer exists. The engine's sandbox cannot bind what is not
// there and ends the program at start, so such an address is dropped first.

// True when every part of the D-Bus address is a Unix socket (path= or
// abstract=) and none of them answers: missing, or nothing listening.
// Addresses that cannot be tried this way (tcp, unix:dir=, unix:runtime=,
// anything unknown) are taken to answer; the bus library deals with them.
bool SessionBusIsGone(std::string_view address);

// Drops $DBUS_SESSION_BUS_ADDRESS when its bus is gone, saying so in one
// line on standard error; the program then runs as without a session bus.
void ForgetSessionBusThatIsGone();

}  // namespace nimbrel
