#include "FindBar.h"

#include "Texts.h"

namespace nimbrel {
namespace {

constexpr guint32 FindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The search bar's own close button, the one button in it.
void NameCloseButton(GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_BUTTON(child)) {
            gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, texts::FindCloseName,
                                           -1);
            return;
        }
        NameCloseButton(child);
    }
}

}  // namespace

FindBar::FindBar(WebKitWebView* view)
    : finder_(WEBKIT_FIND_CONTROLLER(g_object_ref(webkit_web_view_get_find_controller(view)))),
      bar_(gtk_search_bar_new()),
      entry_(gtk_search_entry_new()),
      noMatch_(gtk_label_new(texts::FindNoMatch)),
      more_(gtk_label_new(texts::MoreMatchesThanMarked)) {
    g_object_ref_sink(bar_);
    gtk_widget_set_hexpand(entry_, TRUE);
    gtk_widget_set_size_request(entry_, 320, -1);
    gtk_widget_set_visible(noMatch_, FALSE);
    gtk_widget_set_visible(more_, FALSE);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_append(GTK_BOX(row), entry_);
    gtk_box_append(GTK_BOX(row), noMatch_);
    gtk_box_append(GTK_BOX(row), more_);
    gtk_search_bar_set_child(GTK_SEARCH_BAR(bar_), row);
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_), GTK_EDITABLE(entry_));
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_), TRUE);
    // Read by what they do, not by their types' names ("GtkSearchEntry",
    // and the close button's picture, "GtkImage").
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry_), GTK_ACCESSIBLE_PROPERTY_LABEL, texts::FindEntryName, -1);
    NameCloseButton(bar_);
    g_signal_connect(entry_, "search-changed", G_CALLBACK(OnChanged), this);
    // Return finds the next match, Shift+Return the one before, as in every browser.
    g_signal_connect_swapped(entry_, "activate", G_CALLBACK(+[](FindBar* bar) { bar->Next(); }), this);
    g_signal_connect_swapped(entry_, "next-match", G_CALLBACK(+[](FindBar* bar) { bar->Next(); }), this);
    g_signal_connect_swapped(entry_, "previous-match", G_CALLBACK(+[](FindBar* bar) { bar->Previous(); }), this);
    g_signal_connect(bar_, "notify::search-mode-enabled", G_CALLBACK(OnOpenChanged), this);
    g_signal_connect(finder_, "found-text", G_CALLBACK(OnFound), this);
    g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(OnNotFound), this);
}

FindBar::~FindBar() {
    g_signal_handlers_disconnect_by_data(finder_, this);
    g_signal_handlers_disconnect_by_data(bar_, this);
    g_signal_handlers_disconnect_by_data(entry_, this);
    g_object_unref(finder_);
    g_object_unref(bar_);
}

bool FindBar::IsOpen() const { return gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar_)); }

void FindBar::Open() {
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_), TRUE);
    gtk_widget_grab_focus(entry_);
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

void FindBar::Next() { Step(webkit_find_controller_search_next); }

void FindBar::Previous() { Step(webkit_find_controller_search_previous); }

void FindBar::Step(void (*move)(WebKitFindController*)) {
    if (!IsOpen() || !*gtk_editable_get_text(GTK_EDITABLE(entry_))) return Open();
    if (webkit_find_controller_get_search_text(finder_)) move(finder_);
    else Search();
}

void FindBar::Close() { gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_), FALSE); }

void FindBar::Search() {
    const char* text = gtk_editable_get_text(GTK_EDITABLE(entry_));
    if (!*text) {
        webkit_find_controller_search_finish(finder_);
        MarkNoMatch(false);
        SayMoreThanMarked(false);
        return;
    }
    webkit_find_controller_search(finder_, text, FindOptions, texts::MostFoundMatches);
}

// Not by colour alone: the words are shown, the entry reads as invalid, and
// where GTK can (4.14 and later) a screen reader is told at once.
void FindBar::MarkNoMatch(bool none) {
    const bool was = gtk_widget_get_visible(noMatch_);
    gtk_widget_set_visible(noMatch_, none);
    if (none) gtk_widget_add_css_class(entry_, "error");
    else gtk_widget_remove_css_class(entry_, "error");
    gtk_accessible_update_state(GTK_ACCESSIBLE(entry_), GTK_ACCESSIBLE_STATE_INVALID,
                                none ? GTK_ACCESSIBLE_INVALID_TRUE : GTK_ACCESSIBLE_INVALID_FALSE, -1);
    if (none) gtk_accessible_update_property(GTK_ACCESSIBLE(entry_), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                             texts::FindNoMatch, -1);
    else gtk_accessible_reset_property(GTK_ACCESSIBLE(entry_), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
#if GTK_CHECK_VERSION(4, 14, 0)
    if (none && !was)
        gtk_accessible_announce(GTK_ACCESSIBLE(entry_), texts::FindNoMatch, GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_MEDIUM);
#else
    (void)was;
#endif
}

void FindBar::SayMoreThanMarked(bool more) { gtk_widget_set_visible(more_, more); }

void FindBar::OnChanged(GtkSearchEntry*, gpointer self) { static_cast<FindBar*>(self)->Search(); }

// Closing takes the page's marks away; the view has the keys again.
void FindBar::OnOpenChanged(GObject*, GParamSpec*, gpointer self) {
    auto* bar = static_cast<FindBar*>(self);
    if (!bar->IsOpen()) {
        webkit_find_controller_search_finish(bar->finder_);
        bar->SayMoreThanMarked(false);
        GtkWidget* view = GTK_WIDGET(webkit_find_controller_get_web_view(bar->finder_));
        if (gtk_widget_get_mapped(view)) gtk_widget_grab_focus(view);
    } else if (*gtk_editable_get_text(GTK_EDITABLE(bar->entry_))) {
        bar->Search();
    }
}

// Past the most it was asked to mark, the engine gives G_MAXUINT for the count.
void FindBar::OnFound(WebKitFindController*, guint count, gpointer self) {
    auto* bar = static_cast<FindBar*>(self);
    bar->MarkNoMatch(false);
    bar->SayMoreThanMarked(count > texts::MostFoundMatches);
}

void FindBar::OnNotFound(WebKitFindController*, gpointer self) {
    auto* bar = static_cast<FindBar*>(self);
    bar->MarkNoMatch(true);
    bar->SayMoreThanMarked(false);
}

}  // namespace nimbrel
