#include "LoadProgress.h"

#include <algorithm>

namespace nimbrel {
LoadProgress::LoadProgress(GtkWidget* view)
    : overlay_(gtk_overlay_new()), bar_(GTK_PROGRESS_BAR(g_object_ref_sink(gtk_progress_bar_new()))),
      // A screen reader reads it as the window's status.
      status_(GTK_LABEL(g_object_ref_sink(
          g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr)))) {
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

    // What is loading and how long it has waited, at the bottom edge, where
    // the page it waits for has nothing yet; as the bar, it takes no click
    // and no focus.
    GtkWidget* status = GTK_WIDGET(status_);
    gtk_widget_add_css_class(status, "osd");
    gtk_widget_add_css_class(status, "load-status");
    gtk_widget_set_valign(status, GTK_ALIGN_END);
    gtk_widget_set_halign(status, GTK_ALIGN_START);
    gtk_label_set_ellipsize(status_, PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(status_, TRUE);
    gtk_widget_set_can_target(status, FALSE);
    gtk_widget_set_can_focus(status, FALSE);
    gtk_widget_set_visible(status, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), status);
}

LoadProgress::~LoadProgress() {
    g_object_unref(status_);
    g_object_unref(bar_);
}

void LoadProgress::ShowStatus(const std::string& text) {
    GtkWidget* status = GTK_WIDGET(status_);
    if (text.empty()) {
        gtk_widget_set_visible(status, FALSE);
        return;
    }
    gtk_label_set_text(status_, text.c_str());
    gtk_widget_set_visible(status, TRUE);
}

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
