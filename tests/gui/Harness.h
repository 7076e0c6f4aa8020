#pragma once

#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "ReadFile.h"
#include "X11Surface.h"
#include "ScratchDirectory.h"

namespace nimbrel::testing {

using namespace std::chrono_literals;

// A command's standard output; empty when it could not run.
std::string CommandOutput(std::vector<std::string> argv);

// Runs the main loop until the condition holds or the time is up.
bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15s);
// Runs the main loop for a while, for "nothing else happens" checks.
void RunFor(std::chrono::milliseconds time);

// Writes an endpoints file that points every key at the server.
void WriteSettingsFor(const LoopbackServer& server, const std::filesystem::path& file,
                      const std::string& extraLines = {});
void WriteSettingsFor(const std::string& hostAndPort, const std::filesystem::path& file,
                      const std::string& extraLines = {});
// Copies the local pages, as they ship beside the program, into `directory`.
void CopyLocalPages(const std::filesystem::path& directory);

// GTK's toplevel windows of `type` (GTK_TYPE_WINDOW: every one), the shown
// ones only unless told otherwise.
std::vector<GtkWindow*> Toplevels(GType type = GTK_TYPE_WINDOW, bool shownOnly = true);

// Answers a dialog (a message box, the save chooser, the print dialog) as
// its button would.
void Answer(gpointer dialog, int response);

// The texts of the message dialogs now open, and closing them.
std::vector<std::string> OpenMessages();
void CloseMessages();

// The X11 desktop as a person sees it, read from outside the program.
namespace x11 {
using WindowId = unsigned long;
// The mapped client windows whose title is exactly `name`.
std::vector<WindowId> WindowsNamed(const std::string& name);
// The window that has the keyboard focus, as the window manager says.
WindowId ActiveWindow();
// Client windows from bottom to top, as the window manager stacks them.
std::vector<WindowId> Stacking();
// Mapped and visible (not minimized, not withdrawn).
bool IsViewable(WindowId window);
// The window manager's state atoms, such as "_NET_WM_STATE_MAXIMIZED_VERT".
std::vector<std::string> WindowState(WindowId window);
// Seen, on top of every other client and holding the keyboard focus.
bool IsSeenOnTop(WindowId window);
// A person's keys, typed once, about 100 ms apart.
void Type(const std::vector<const char*>& keys);
// Out of the way: a submenu that opened under the pointer would take its hover.
void PointerToCorner();
}  // namespace x11

std::string FileUri(const std::filesystem::path& path);

}  // namespace nimbrel::testing
