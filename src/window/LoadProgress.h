#pragma once

#include <gtk/gtk.h>

namespace nimbrel {

// A thin bar along the top edge of the web view while a page loads, as
// GNOME's own browser shows it: laid over the view, so the page never moves,
// and hidden (not merely clear) while no load runs, so that a window
// standing idle repaints nothing for it.
class LoadProgress {
public:
    // Lays the bar over `view`; the widget to place in the window is Widget().
    explicit LoadProgress(GtkWidget* view);
    ~LoadProgress();
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;

    GtkWidget* Widget() const { return overlay_; }
    GtkProgressBar* Bar() const { return bar_; }

    // The load under way: whether one runs, and how far it has come (0 to 1).
    void Show(bool loading, double progress);

private:
    GtkWidget* overlay_;  // owned by the window it is placed in
    GtkProgressBar* bar_;  // a reference of our own: the load may report after the window is gone
};

}  // namespace nimbrel
