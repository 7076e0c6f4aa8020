#pragma once

#include <webkit/webkit.h>

namespace nimbrel {

// Find in the page: GTK's search bar over the view, the engine's find
// controller behind it. Case does not matter, the search wraps at the end,
// and an entry that matches nothing is marked as GTK marks an error, with
// "No match" beside it in words, which a screen reader is told as well.
// Closed, it takes no space, and the page's marks go with it. The engine
// marks every match in one go, with the page's process busy the while: on a
// page of hundreds of thousands that took long enough for the page to be
// taken for hung and ended, so a find marks texts::MostFoundMatches at most
// and says beside the entry when there are more.
class FindBar {
public:
    explicit FindBar(WebKitWebView* view);
    ~FindBar();
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    GtkWidget* Widget() const { return bar_; }
    bool IsOpen() const;

    // Opens the bar with the entry's text chosen, ready to be typed over.
    void Open();
    // The next or the previous match; the bar opens first when there is
    // nothing to find yet.
    void Next();
    void Previous();
    void Close();

private:
    // `move` goes on from the match shown; a bar with nothing to find opens first.
    void Step(void (*move)(WebKitFindController*));
    void Search();
    void MarkNoMatch(bool none);
    void SayMoreThanMarked(bool more);
    static void OnChanged(GtkSearchEntry* entry, gpointer self);
    static void OnOpenChanged(GObject* bar, GParamSpec* property, gpointer self);
    static void OnFound(WebKitFindController* finder, guint count, gpointer self);
    static void OnNotFound(WebKitFindController* finder, gpointer self);

    WebKitFindController* finder_;
    GtkWidget* bar_;
    GtkWidget* entry_;
    GtkWidget* noMatch_;
    GtkWidget* more_;  // says that the page holds more matches than are marked
};

}  // namespace nimbrel
