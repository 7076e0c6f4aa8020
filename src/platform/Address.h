#pragma once

#include <glib.h>

#include <string>

namespace nimbrel {

// Resolves an address text to a URI: an absolute path becomes file://, an
// address with a scheme stays as it is, one without gets http:// in front.
// Empty when it cannot become a URI; `why` then says so.
std::string ResolveAddress(const std::string& address, std::string& why);

// True for localhost names and loopback addresses, which need no network.
bool IsLoopbackHost(const std::string& host);

// The port a web address names, or its scheme's own (80, 443); -1 when it
// is no web address.
int WebPort(const std::string& uri);
int WebPort(GUri* uri);

}  // namespace nimbrel
