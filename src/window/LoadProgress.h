#pragma once

#include <gtk/gtk.h>

#include <string>

namespace nimbrel {

// A thin bar along the top edge of the web view while a page loads, as
// GNOME's own browser shows it: laid over the view, so the page never moves,
// and hidden (not merely clear) while no load runs, so that a window
// standing idle repaints nothing for it. A load that has waited a while for
// its answer says so in a line at the bottom edge.
class LoadProgress {
public:
    // Lays the bar over `view`; the widget to place in the window is Widget().
    explicit LoadProgress(GtkWidget* view);
    ~LoadProgress();
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;

    GtkWidget* Widget() const { return overlay_; }
    GtkProgressBar* Bar() const { return bar_; }
    GtkLabel* Status() const { return status_; }

    // The load under way: whether one runs, and how far it has come (0 to 1).
    void Show(bool loading, double progress);
    // What a load that waits for its answer says; none when empty.
    void ShowStatus(const std::string& text);

private:
    GtkWidget* overlay_;  // owned by the window it is placed in
    GtkProgressBar* bar_;  // a reference of our own: the load may report after the window is gone
    GtkLabel* status_;     // the same
};

}  // namespace nimbrel
