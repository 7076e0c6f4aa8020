#include "WindowZoom.h"

#include <string>

#include "Zoom.h"

namespace nimbrel {
namespace {

// Seen for a moment, then fading out; never in the way of the pointer.
constexpr guint ShownMilliseconds = 1200;
constexpr guint FadeMilliseconds = 400;

}  // namespace

WindowZoom::WindowZoom(WebKitWebView* view, StateFile state)
    : view_(view), state_(std::move(state)), overlay_(gtk_overlay_new()), label_(gtk_label_new(nullptr)) {
    g_object_ref_sink(overlay_);
    gtk_overlay_set_child(GTK_OVERLAY(overlay_), GTK_WIDGET(view_));
    gtk_widget_add_css_class(label_, "osd");
    gtk_widget_add_css_class(label_, "nimbrel-zoom");
    gtk_widget_set_halign(label_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(label_, GTK_ALIGN_CENTER);
    gtk_widget_set_can_target(label_, FALSE);
    gtk_widget_set_visible(label_, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), label_);

    std::string problem;
    const auto kept = state_.ReadZoom(problem);
    if (!problem.empty()) g_printerr("nimbrel: the zoom level kept is lost: %s\n", problem.c_str());
    webkit_web_view_set_zoom_level(view_, KeptZoomLevel(kept.value_or(1.0)));
}

WindowZoom::~WindowZoom() {
    if (timer_) g_source_remove(timer_);
    g_object_unref(overlay_);
}

void WindowZoom::Step(int direction) { Set(NextZoomLevel(webkit_web_view_get_zoom_level(view_), direction)); }

void WindowZoom::Reset() { Set(1.0); }

void WindowZoom::Set(double level) {
    const double before = webkit_web_view_get_zoom_level(view_);
    ShowLevel(level);
    if (level == before) return;
    webkit_web_view_set_zoom_level(view_, level);
    std::string problem;
    // Said once: every later key would only say it again.
    if (!state_.WriteZoom(level, problem) && !toldUnwritable_) {
        g_printerr("nimbrel: the zoom level cannot be kept: %s\n", problem.c_str());
        toldUnwritable_ = true;
    }
}

// Also at either end of the steps, where the level stays: the key was heard.
void WindowZoom::ShowLevel(double level) {
    g_autofree char* markup = g_markup_printf_escaped("<span size=\"x-large\">%s</span>", ZoomPercent(level).c_str());
    gtk_label_set_markup(GTK_LABEL(label_), markup);
    gtk_widget_set_visible(label_, TRUE);
    gtk_widget_add_css_class(label_, "shown");
    if (timer_) g_source_remove(timer_);
    timer_ = g_timeout_add(ShownMilliseconds, OnFade, this);
}

gboolean WindowZoom::OnFade(gpointer self) {
    auto* zoom = static_cast<WindowZoom*>(self);
    gtk_widget_remove_css_class(zoom->label_, "shown");
    zoom->timer_ = g_timeout_add(FadeMilliseconds + 100, OnFaded, zoom);
    return G_SOURCE_REMOVE;
}

gboolean WindowZoom::OnFaded(gpointer self) {
    auto* zoom = static_cast<WindowZoom*>(self);
    gtk_widget_set_visible(zoom->label_, FALSE);
    zoom->timer_ = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace nimbrel
