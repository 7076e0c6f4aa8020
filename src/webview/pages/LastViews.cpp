#include "LastViews.h"

#include <gdk/gdk.h>

#include <iostream>
#include <mutex>
#include <string_view>
#include <utility>

#include "ImagePage.h"

namespace nimbrel {

// The guard's memory of what it wrote, shared with the worker that writes.
struct LastViews::Shared {
    std::mutex Lock;
    bool Working = false;             // one picture is written at a time
    bool Told = false;                // a cache that cannot be written is said once
    std::time_t StillShown = 0;       // when the page being written left the screen
    std::map<std::string, LastViews::Kept> Pictures;
};

namespace {

// FNV-1a over the pixels: tells an unchanged picture without encoding it.
std::uint64_t Hash(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

}  // namespace

LastViews::LastViews(WebKitWebView* view, const Navigation& navigation, LastViewStore store)
    : view_(view), navigation_(navigation), store_(std::move(store)), shared_(std::make_shared<Shared>()) {}

// The page leaves the screen with the window, and a picture held in memory
// only is written then.
LastViews::~LastViews() {
    Cancel();
    LeftTheScreen();
    store_.WriteHeld();
    g_clear_object(&session_);
}

void LastViews::Cancel() {
    if (delay_) g_source_remove(std::exchange(delay_, 0));
    if (snapshot_) {
        g_cancellable_cancel(snapshot_);
        g_clear_object(&snapshot_);
    }
}

void LastViews::BeforeCommand() { Cancel(); }

// The unattended refresh ends the page's process first: the page goes then.
void LastViews::UnattendedRefresh() { LeftTheScreen(); }

// The page taken was on screen until now: its picture's time says so.
void LastViews::LeftTheScreen() {
    const std::string entry = std::exchange(shown_, {});
    if (entry.empty()) return;
    const std::time_t now = std::time(nullptr);
    {
        const std::lock_guard lock(shared_->Lock);
        if (shared_->Working) {
            shared_->StillShown = now;  // the worker stamps it once written
            return;
        }
    }
    store_.ShownAgain(entry, now);
}

// A server's page for an error status is no view of the product.
bool LastViews::AnErrorAnswer() const {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view_);
    WebKitURIResponse* answer = resource ? webkit_web_resource_get_response(resource) : nullptr;
    return answer && webkit_uri_response_get_status_code(answer) >= 400;
}

void LastViews::LoadChanged(WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_STARTED) {
        Cancel();
        LeftTheScreen();
    }
    if (event != WEBKIT_LOAD_FINISHED || navigation_.OwnPageEvent() || store_.Directory().empty()) return;
    if (!navigation_.ProductLoad() || AnErrorAnswer()) return;
    const std::string entry = navigation_.Chosen().Name();
    const char* uri = webkit_web_view_get_uri(view_);
    if (entry.empty() || !uri) return;
    const std::string_view address = uri;
    const bool web = address.starts_with("http:") || address.starts_with("https:");
    if (!web && !IsImagePageUri(uri)) return;  // a local page is always there
    Cancel();
    entry_ = entry;
    imagePage_ = !web;
    delay_ = g_timeout_add(SnapshotDelayMilliseconds, OnDelay, this);
}

gboolean LastViews::OnDelay(gpointer self) {
    auto* views = static_cast<LastViews*>(self);
    views->delay_ = 0;
    if (views->navigation_.OwnPageComing()) return G_SOURCE_REMOVE;  // the product failed after all
    if (views->imagePage_)
        views->AskImageAnswer();
    else
        views->TakeSnapshot();
    return G_SOURCE_REMOVE;
}

// The engine tells nothing of a picture's answer, and shows a picture that
// came with an error status like any other: before the image page is taken,
// the server is asked again, for the headers only.
void LastViews::AskImageAnswer() {
    // The image page is titled with its picture's address, once the engine has read it.
    const char* image = webkit_web_view_get_title(view_);
    if (!image || !(g_str_has_prefix(image, "http:") || g_str_has_prefix(image, "https:"))) return;
    if (!session_) {
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        session_ = soup_session_new_with_options("timeout", 15, "user-agent",
                                                 webkit_settings_get_user_agent(settings), nullptr);
    }
    g_autoptr(SoupMessage) message = soup_message_new(SOUP_METHOD_HEAD, image);
    if (!message) return;
    snapshot_ = g_cancellable_new();
    soup_session_send_and_read_async(session_, message, G_PRIORITY_DEFAULT, snapshot_, OnImageAnswer, this);
}

void LastViews::OnImageAnswer(GObject* session, GAsyncResult* result, gpointer self) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GBytes) body = soup_session_send_and_read_finish(SOUP_SESSION(session), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the guard may be gone
    auto* views = static_cast<LastViews*>(self);
    g_clear_object(&views->snapshot_);
    SoupMessage* message = soup_session_get_async_result_message(SOUP_SESSION(session), result);
    const guint status = message ? soup_message_get_status(message) : 0;
    // No answer now, or a server that answers no HEAD, says nothing of the picture shown.
    const bool noWord = status == SOUP_STATUS_METHOD_NOT_ALLOWED || status == SOUP_STATUS_NOT_IMPLEMENTED;
    if (status >= 400 && !noWord) return;
    if (views->navigation_.OwnPageComing()) return;
    views->TakeSnapshot();
}

void LastViews::TakeSnapshot() {
    {
        const std::lock_guard lock(shared_->Lock);
        if (shared_->Working) return;  // the last one is still being written
    }
    snapshot_ = g_cancellable_new();
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, snapshot_,
                                 OnSnapshot, this);
}

namespace {

// What one worker needs: the picture, whose it is, and where it goes.
struct Picture {
    std::shared_ptr<LastViews::Shared> Shared;
    LastViewStore Store;
    std::string Entry;
    std::time_t TakenAt;
    GdkTexture* Texture;  // pixels in memory, which any thread may read
};

void WritePicture(Picture& picture) {
    const int width = gdk_texture_get_width(picture.Texture);
    const int height = gdk_texture_get_height(picture.Texture);
    const gsize stride = static_cast<gsize>(width) * 4;
    std::string pixels(stride * static_cast<gsize>(height), '\0');
    gdk_texture_download(picture.Texture, reinterpret_cast<guchar*>(pixels.data()), stride);
    const std::uint64_t hash = Hash(pixels);
    LastViews::Kept before;
    {
        const std::lock_guard lock(picture.Shared->Lock);
        if (const auto found = picture.Shared->Pictures.find(picture.Entry); found != picture.Shared->Pictures.end())
            before = found->second;
    }
    // The same picture again is only shown again; a changed one is written
    // at most every RewriteSeconds, which bounds the disk a window left on
    // one product writes in a day, and held in memory in between: the
    // failure page shows the newest.
    if (hash == before.Hash && picture.Store.ShownAgain(picture.Entry, picture.TakenAt)) return;
    g_autoptr(GBytes) png = gdk_texture_save_to_png_bytes(picture.Texture);
    gsize pngSize = 0;
    const auto* pngData = static_cast<const char*>(g_bytes_get_data(png, &pngSize));
    if (before.Written != 0 && picture.TakenAt - before.Written < LastViews::RewriteSeconds) {
        picture.Store.Hold(picture.Entry, std::string(pngData, pngSize), picture.TakenAt);
        const std::lock_guard lock(picture.Shared->Lock);
        picture.Shared->Pictures[picture.Entry].Hash = hash;
        return;
    }
    const std::string why = picture.Store.Keep(picture.Entry, {pngData, pngSize}, picture.TakenAt);
    const std::lock_guard lock(picture.Shared->Lock);
    if (why.empty()) {
        picture.Shared->Pictures[picture.Entry] = {hash, picture.TakenAt};
    } else if (!std::exchange(picture.Shared->Told, true)) {
        std::cerr << "nimbrel: the last views cannot be kept: " << why << "\n";
    }
}

// A texture whose pixels are in memory already, or a copy of them taken here.
GdkTexture* InMemory(GdkTexture* texture) {
    if (GDK_IS_MEMORY_TEXTURE(texture)) return GDK_TEXTURE(g_object_ref(texture));
    const int width = gdk_texture_get_width(texture);
    const int height = gdk_texture_get_height(texture);
    const gsize stride = static_cast<gsize>(width) * 4;
    auto* pixels = static_cast<guchar*>(g_malloc(stride * static_cast<gsize>(height)));
    gdk_texture_download(texture, pixels, stride);
    g_autoptr(GBytes) bytes = g_bytes_new_take(pixels, stride * static_cast<gsize>(height));
    return gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, stride);
}

}  // namespace

void LastViews::OnSnapshot(GObject* view, GAsyncResult* result, gpointer self) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GdkTexture) texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the guard may be gone
    auto* views = static_cast<LastViews*>(self);
    g_clear_object(&views->snapshot_);
    if (!texture) return;  // a window not on screen has no picture to give
    views->shown_ = views->entry_;

    // The window's thread hands the picture on; comparing, encoding and
    // writing it wait for no one.
    const gint64 began = g_get_monotonic_time();
    auto* picture = new Picture{views->shared_, views->store_, views->entry_, std::time(nullptr), InMemory(texture)};
    {
        const std::lock_guard lock(views->shared_->Lock);
        views->shared_->Working = true;
    }
    g_autoptr(GTask) task = g_task_new(nullptr, nullptr, nullptr, nullptr);
    g_task_set_task_data(task, picture, [](gpointer data) {
        auto* written = static_cast<Picture*>(data);
        g_object_unref(written->Texture);
        delete written;
    });
    g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
        auto* writing = static_cast<Picture*>(data);
        WritePicture(*writing);
        std::time_t stillShown;
        {
            const std::lock_guard lock(writing->Shared->Lock);
            stillShown = std::exchange(writing->Shared->StillShown, 0);
        }
        if (stillShown) writing->Store.ShownAgain(writing->Entry, stillShown);
        const std::lock_guard lock(writing->Shared->Lock);
        writing->Shared->Working = false;
        g_task_return_boolean(running, TRUE);
    });
    g_debug("last view of %s (%s): %" G_GINT64_FORMAT " us on the window's thread", views->entry_.c_str(),
            G_OBJECT_TYPE_NAME(texture), g_get_monotonic_time() - began);
}

}  // namespace nimbrel
