#include "LoadStatus.h"

#include "ImagePage.h"
#include "LoadingText.h"

namespace nimbrel {
namespace {

std::string WebHost(const std::string& uri) {
    g_autoptr(GUri) parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    const char* scheme = parsed ? g_uri_get_scheme(parsed) : nullptr;
    const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
    if (!scheme || !host || !(g_str_equal(scheme, "http") || g_str_equal(scheme, "https"))) return {};
    return host;
}

}  // namespace

LoadStatus::LoadStatus(WebKitWebView* view, Navigation& navigation, Tell tell)
    : view_(view), navigation_(navigation), tell_(std::move(tell)) {}

LoadStatus::~LoadStatus() { ForgetPicture(); }

void LoadStatus::LoadChanged(WebKitLoadEvent event) {
    if (navigation_.OwnPageEvent()) {
        Done();
        return;
    }
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        Done();
        caption_ = navigation_.ProductLoad() ? navigation_.Chosen().Caption() : std::string();
        WaitFor(navigation_.LoadUri());  // a local file comes at once
        return;
    case WEBKIT_LOAD_REDIRECTED:
        if (waiting_) WaitFor(navigation_.LoadUri());
        return;
    case WEBKIT_LOAD_COMMITTED:
        // The image page is at hand at once; its picture is told of apart.
        if (!picture_) Done();
        return;
    case WEBKIT_LOAD_FINISHED:
        Done();
        return;
    }
}

void LoadStatus::ResourceLoadStarted(WebKitWebResource* resource) {
    const char* current = webkit_web_view_get_uri(view_);
    const char* uri = webkit_web_resource_get_uri(resource);
    if (picture_ || !current || !IsImagePageUri(current) || !uri || WebHost(uri).empty() ||
        navigation_.ShowsOwnPage() || navigation_.OwnPageComing())
        return;
    picture_ = WEBKIT_WEB_RESOURCE(g_object_ref(resource));
    // "finished" follows "failed" too.
    g_signal_connect(picture_, "finished", G_CALLBACK(OnPictureDone), this);
    seconds_ = 0;
    WaitFor(uri);
}

void LoadStatus::OnPictureDone(WebKitWebResource*, gpointer self) { static_cast<LoadStatus*>(self)->Done(); }

void LoadStatus::Tick() {
    if (!waiting_) return;
    if (navigation_.OwnPageComing()) {
        Done();
        return;
    }
    ++seconds_;
    Say();
}

void LoadStatus::WaitFor(const std::string& uri) {
    host_ = WebHost(uri);
    waiting_ = !host_.empty();
    if (!waiting_) Done();
}

void LoadStatus::Done() {
    waiting_ = false;
    seconds_ = 0;
    ForgetPicture();
    Say();
}

void LoadStatus::Say() {
    const std::string text = waiting_ && seconds_ >= QuietSeconds ? LoadingText(caption_, host_, seconds_) : "";
    if (text == said_) return;
    said_ = text;
    if (tell_) tell_(said_);
}

void LoadStatus::ForgetPicture() {
    if (!picture_) return;
    g_signal_handlers_disconnect_by_data(picture_, this);
    g_clear_object(&picture_);
}

}  // namespace nimbrel
