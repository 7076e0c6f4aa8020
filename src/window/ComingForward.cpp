#include "ComingForward.h"

#include "DisplaySystem.h"

namespace nimbrel {

ComingForward::ComingForward(GtkWindow* window, void (*comeForward)(gpointer), gpointer data)
    : window_(window), comeForward_(comeForward), data_(data) {}

ComingForward::~ComingForward() = default;

// Where the display system tells no idle time (Wayland), the compositor
// itself keeps the focus with the person: it lets a program without a
// person's activation token mark its window, not raise it.
bool ComingForward::MayComeForwardNow() const {
    if (gtk_window_is_active(window_)) return true;
    const auto idle = PersonIdleTime(window_);
    return !idle || *idle >= PauseBeforeComingForward;
}

void ComingForward::Request() {
    if (MayComeForwardNow()) {
        Done();
        comeForward_(data_);
        return;
    }
    waiting_ = true;
    SetDemandsAttention(window_, true);
}

void ComingForward::Tick() {
    if (!waiting_) return;
    // Brought forward by the person: the mark has done its work.
    if (gtk_window_is_active(window_)) {
        Done();
        return;
    }
    if (MayComeForwardNow()) {
        Done();
        comeForward_(data_);
    }
}

void ComingForward::Done() {
    if (waiting_) SetDemandsAttention(window_, false);
    waiting_ = false;
}

}  // namespace nimbrel
