#pragma once

#include <string_view>

// The fixed texts the program shows, word for word.
namespace nimbrel::texts {

inline constexpr std::string_view ApplicationTitle = "Nimbrel";
// The desktop's name for the program: its application, icon, desktop entry
// and metainfo id.
inline constexpr const char* ApplicationId = "org.nimbrel.Nimbrel";
inline constexpr std::string_view DesignCaption = "Nimbrel Ver.";
inline constexpr std::string_view NotConnected = "Not connected to the Internet";
inline constexpr std::string_view WriteError = "There was an Error writing To the output file: ";
inline constexpr std::string_view About =
    "Nimbrel 1.5\n"
    "\n"
    "A desk-side monitor of public weather, earth-science and space products.\n"
    "\n"
    "Copyright \u00a9 2026 the Nimbrel developers.\n"
    "Free software under the GNU General Public License, version 3 or later;\n"
    "it comes with no warranty.\n"
    "The products shown belong to the public services that publish them.";

// The answer to `nimbrel -h` and `--help`.
inline constexpr std::string_view CommandLineHelp =
    "Nimbrel: a desk-side monitor of public weather, earth-science and space products.\n"
    "Usage: nimbrel [-h | --help | --version]\n"
    "       nimbrel --check-products [--format=tsv] [--suggest]\n"
    "  -h, --help        print this help and exit\n"
    "  --version         print the version and exit\n"
    "  --check-products  open no window: ask every product's server how it answers,\n"
    "                    and print a table by menu with each product's status and\n"
    "                    why; exits 0 when every product is ok or moved, else 1\n"
    "  --format=tsv      with --check-products: tab-separated lines instead of the\n"
    "                    table, one per product under a header line, for scripts\n"
    "  --suggest         with --check-products: add the products.ini lines that\n"
    "                    point each moved product at its new address (on standard\n"
    "                    error with --format=tsv)\n"
    "Without them, nimbrel opens its window; its keys and files are in nimbrel(1).\n";

// Find in the page marks this many matches at most, and says so beside its
// entry when the page holds more.
inline constexpr unsigned MostFoundMatches = 1000;
inline constexpr const char* MoreMatchesThanMarked = "1000+ matches";

// Why a product cannot be shown, on our failure page.
inline constexpr const char* ServerNameNotFound =
    "The server's name could not be found: the network may be down, or the name is no longer in use.";
inline constexpr const char* ConnectionRefused =
    "The server refused the connection: nothing answers at this address now.";
inline constexpr const char* NoAnswerInTime =
    "The server did not answer in time.";
inline constexpr const char* ServerUnreachable =
    "The server cannot be reached: the network is down or has no way there.";
inline constexpr const char* PageStopped =
    "The page stopped responding: a script of its own kept it busy, so Nimbrel ended it.";
inline constexpr const char* PageOutOfMemory =
    "The page used more memory than Nimbrel lets one page have, so it was ended before it took the computer's.";
inline constexpr const char* PageRunaway =
    "The page kept the processor busy for a minute while nobody used the window, so Nimbrel ended it.";
inline constexpr const char* PageEndedWhileLoading =
    "The page ended while it was loading: its server may have sent it on to a file on this computer, "
    "which Nimbrel does not show.";
inline constexpr const char* RedirectedToFileOrBadPort =
    "The server sent this page on to a file on this computer, or to a port that web pages may not use, "
    "which Nimbrel does not show.";
inline constexpr const char* PageEnded =
    "The page ended unexpectedly.";
inline constexpr const char* NoPicture =
    "The server sent no picture for this address: an error, or something that is not an image.";
inline constexpr const char* NotAPicture =
    "The server sent something that is not an image for this address.";
inline constexpr const char* NoPictureOffline =
    "This computer has no network connection, so the picture's server could not be reached.";
// Around the number of a port the engine will not connect to.
inline constexpr const char* RefusedPortBefore = "Nimbrel's web engine does not connect to port ";
inline constexpr const char* RefusedPortAfter =
    " of a server: that port is kept for services other than the web.";
inline constexpr const char* PageNotOpened = "The page could not be opened.";
inline constexpr const char* NoReasonGiven = "no reason was given";
// Under the reason, the picture the product last showed.
inline constexpr std::string_view LastShownAt = "Last shown at ";
inline constexpr std::string_view LastViewPicture = "What this product last showed";

// The title of a page's own alert, confirm or prompt: "Message from HOST".
inline constexpr const char* PageMessageFrom = "Message from ";
inline constexpr const char* PageMessageFromPage = "Message from the page";

// The title of the save dialog for a download a person asked for.
inline constexpr const char* SaveDialogTitle = "Save the file";

// When no single-instance lock can be had: the program does not start.
inline constexpr std::string_view NoLock =
    "Nimbrel cannot make sure that only one copy of it runs, so it does not start.";
// The lock file's path stands between the two parts, the reason after them.
inline constexpr std::string_view NoLockFileBefore = "The lock file ";
inline constexpr std::string_view NoLockFileAfter = " cannot be used: ";
inline constexpr std::string_view LockOfAnotherUser = "it belongs to another user";
inline constexpr std::string_view LockNotAFile = "it is not a plain file";

// One line on standard error; the address stands between the two parts.
inline constexpr std::string_view SessionBusGoneBefore = "Nimbrel: the session bus at ";
inline constexpr std::string_view SessionBusGoneAfter = " does not answer; going on without one.";

// What a screen reader calls the menu bar.
inline constexpr const char* MenuBarName = "Menu bar";
// The find bar, as a screen reader reads it; the words shown when nothing matches.
inline constexpr const char* FindEntryName = "Find in page";
inline constexpr const char* FindCloseName = "Close find bar";
inline constexpr const char* FindNoMatch = "No match";

// The page's context menu: the address of what is shown.
inline constexpr const char* CopyAddress = "Copy Address";
inline constexpr const char* OpenInBrowser = "Open in Browser";
inline constexpr std::string_view NoBrowser = "No browser could be opened for ";

// Files in the application directory.
inline constexpr std::string_view ImagePageFile = "temp.htm";
inline constexpr std::string_view WarningsPageFile = "WeatherWarnings.htm";

}  // namespace nimbrel::texts
