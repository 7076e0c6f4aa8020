#include "FailurePage.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <sstream>
#include <utility>

#include "Texts.h"
#include "TimeAgo.h"

namespace nimbrel {
namespace {

std::string Escaped(const std::string& text) {
    g_autofree char* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    g_autofree char* escaped = g_markup_escape_text(valid, -1);
    return escaped;
}

// "Last shown at 20:15"; a picture of another day says which. How long ago
// that was is kept true by the page itself (LastShownScript).
std::string LastShownClock(std::time_t taken) {
    g_autoptr(GDateTime) then = g_date_time_new_from_unix_local(taken);
    g_autoptr(GDateTime) now = g_date_time_new_now_local();
    if (!then || !now) return {};
    const bool today = g_date_time_get_day_of_year(then) == g_date_time_get_day_of_year(now) &&
                       g_date_time_get_year(then) == g_date_time_get_year(now);
    g_autofree char* clock = g_date_time_format(then, today ? "%H:%M" : "%H:%M on %-d %B");
    return std::string(texts::LastShownAt) + clock;
}

// The words for each age the page may reach within a month, as JSON:
// [[seconds, "words"], ...], the first for the age it has now.
std::string TimeAgoTable(std::time_t taken) {
    constexpr std::int64_t Month = std::int64_t{31} * 86400;
    const auto age = static_cast<std::int64_t>(std::time(nullptr) - taken);
    std::string table = "[";
    for (const auto& change : TimeAgoChanges(age, age + Month))
        table += (table.size() > 1 ? ",[" : "[") + std::to_string(change.At) + ",\"" + change.Text + "\"]";
    return table + "]";
}

// Our own script on our own page: ", 5 minutes ago" after the clock time,
// changed when the words change. Without scripts the clock time stands alone,
// which stays true.
constexpr const char* LastShownScript =
    "(function () {\n"
    "    const ago = document.getElementById('ago');\n"
    "    const taken = Number(ago.dataset.taken);\n"
    "    const table = JSON.parse(ago.dataset.words);\n"
    "    function show() {\n"
    "        const age = Date.now() / 1000 - taken;\n"
    "        let words = table[0][1], next = null;\n"
    "        for (const [at, text] of table) {\n"
    "            if (age >= at) words = text;\n"
    "            else { next = at; break; }\n"
    "        }\n"
    "        ago.textContent = ', ' + words;\n"
    "        if (next !== null) setTimeout(show, Math.max(250, (next - age) * 1000 + 50));\n"
    "    }\n"
    "    show();\n"
    "})();\n";

// The page's policy lets this one script run, by its digest.
std::string LastShownScriptSource() {
    static const std::string source = [] {
        g_autoptr(GChecksum) checksum = g_checksum_new(G_CHECKSUM_SHA256);
        g_checksum_update(checksum, reinterpret_cast<const guchar*>(LastShownScript), -1);
        guint8 digest[32];
        gsize length = sizeof digest;
        g_checksum_get_digest(checksum, digest, &length);
        g_autofree char* encoded = g_base64_encode(digest, length);
        return std::string("'sha256-") + encoded + "'";
    }();
    return source;
}

// A document without a title is known by its address, a local file by its path.
std::string TitleFor(const std::string& uri) {
    if (uri.starts_with("file:")) {
        g_autofree char* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        if (path) return path;
    }
    return uri;
}

std::string ReadStyle(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    std::string style = text.str();
    // Inside <style> the only way out is "</"; a stylesheet needs none.
    for (auto at = style.find("</"); at != std::string::npos; at = style.find("</", at)) style.replace(at, 2, "<\\/");
    return style;
}

}  // namespace

FailurePage::FailurePage(const IdleWatchdog& watchdog, std::filesystem::path localPages, LastViewStore lastViews)
    : watchdog_(watchdog), localPages_(std::move(localPages)), lastViews_(std::move(lastViews)) {}

// The picture the product last showed, and when, under the reason.
std::string FailurePage::LastViewOf(const std::string& entry) const {
    const auto view = lastViews_.Find(entry);
    if (!view) return {};
    g_autofree char* png = g_base64_encode(reinterpret_cast<const guchar*>(view->Png.data()), view->Png.size());
    return "<p id=\"lastShown\">" + Escaped(LastShownClock(view->TakenAt)) + "<span id=\"ago\" data-taken=\"" +
           std::to_string(view->TakenAt) + "\" data-words=\"" + Escaped(TimeAgoTable(view->TakenAt)) +
           "\"></span></p>\n<script>" + LastShownScript + "</script>\n"
           "<img id=\"lastView\" alt=\"" + std::string(texts::LastViewPicture) + "\" src=\"data:image/png;base64," +
           png + "\" style=\"display: block; max-width: 100%; max-height: calc(100vh - 17em); border: 1px solid #888\">\n";
}

FailurePage::Made FailurePage::For(const ChosenProduct& chosen, bool productLoad, const std::string& failed,
                                   const std::string& reason, const std::string& address,
                                   const std::string& title) const {
    const bool product = productLoad || failed == chosen.Uri();
    const std::string caption = product ? chosen.Caption() : std::string();
    const std::string shownAddress = address.empty() ? failed : address;
    // A product that failed at the end of a redirect is tried again from its
    // own address.
    std::string uri = productLoad && !chosen.Empty() ? chosen.Uri() : failed;
    const std::string documentTitle = title.empty() ? TitleFor(uri) : title;

    // The next automatic try is the idle refresh: 150 s on the local warnings
    // page, 300 s anywhere else, counted from the last download's start.
    const bool warnings = documentTitle == (localPages_ / texts::WarningsPageFile).string();
    const int due = warnings && watchdog_.IdleSeconds < IdleWatchdog::WarningsRefreshSeconds
                        ? IdleWatchdog::WarningsRefreshSeconds
                        : IdleWatchdog::RefreshSeconds;
    const int seconds = std::max(1, due - watchdog_.IdleSeconds);
    g_autoptr(GDateTime) now = g_date_time_new_now_local();
    g_autoptr(GDateTime) next = g_date_time_add_seconds(now, seconds);
    g_autofree char* clock = g_date_time_format(next, "%H:%M");
    const int minutes = (seconds + 59) / 60;
    const std::string when = std::string("Nimbrel tries again by itself at ") + clock + ", in " +
                             (seconds < 60 ? "less than a minute"
                                           : (minutes == 1 ? std::string("a minute")
                                                           : "about " + std::to_string(minutes) + " minutes")) +
                             ". ReLoad in the Browser menu, or F5, tries at once.";

    const std::string heading = caption.empty() ? "This page cannot be shown" : caption + " cannot be shown";
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:; script-src " +
        LastShownScriptSource() + "\">\n"
        "<title>" + Escaped(documentTitle) + "</title>\n"
        "<style>\n" + ReadStyle(localPages_ / "LocalPages.css") + "</style>\n</head>\n<body>\n"
        "<h1>" + Escaped(heading) + "</h1>\n"
        "<p class=\"d\" id=\"address\">" + Escaped(shownAddress) + "</p>\n"
        "<p id=\"reason\">" + Escaped(reason) + "</p>\n"
        "<p id=\"next\">" + Escaped(when) + "</p>\n" +
        (product && !chosen.Name().empty() ? LastViewOf(chosen.Name()) : std::string()) +
        "</body>\n</html>\n";
    return {std::move(page), std::move(uri)};
}

}  // namespace nimbrel
