#pragma once

namespace nimbrel {

// True for a port that web pages may not use, which the web engine never
// connects to whatever a page asks: the web's list of "bad ports" (mail,
// FTP, IRC and the like, as in the fetch standard), with 0 and 65535, which
// the engine refuses as invalid.
bool IsBadPort(int port);

}  // namespace nimbrel
