#include "LoadProgress.h"

#include <algorithm>

namespace nimbrel {
LoadProgress::LoadProgress(GtkWidget* view)
    : overlay_(gtk_overlay_new()), bar_(GTK_PROGRESS_BAR(g_object_ref_sink(gtk_progress_bar_new()))) {
    gtk_overlay_set_child(GTK_OVERLAY(overlay_), view);
    GtkWidget* bar = GTK_WIDGET(bar_);
    // The theme's look for a bar over content.
    gtk_widget_add_css_class(bar, "osd");
    gtk_widget_add_css_class(bar, "load-progress");
    gtk_widget_set_valign(bar, GTK_ALIGN_START);
    gtk_widget_set_halign(bar, GTK_ALIGN_FILL);
    // The page beneath keeps every click.
    gtk_widget_set_can_target(bar, FALSE);
    gtk_widget_set_can_focus(bar, FALSE);
    gtk_widget_set_visible(bar, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), bar);
}

LoadProgress::~LoadProgress() { g_object_unref(bar_); }

void LoadProgress::Show(bool loading, double progress) {
    GtkWidget* bar = GTK_WIDGET(bar_);
    if (!loading) {
        if (gtk_widget_get_visible(bar)) gtk_widget_set_visible(bar, FALSE);
        return;
    }
    const double fraction = std::clamp(progress, 0.0, 1.0);
    if (gtk_progress_bar_get_fraction(bar_) != fraction) gtk_progress_bar_set_fraction(bar_, fraction);
    if (!gtk_widget_get_visible(bar)) gtk_widget_set_visible(bar, TRUE);
}

}  // namespace nimbrel
