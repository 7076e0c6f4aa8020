#pragma once

#include <gtk/gtk.h>

#include <chrono>

namespace nimbrel {

// How the window comes to the front at the idle refresh without taking the
// keyboard from a person who is using another program. Nobody at the
// desktop, or the window already in front: it comes forward at once. Someone
// typing or clicking elsewhere: it asks for attention (the taskbar marks it)
// and comes forward at the first tick after they have paused, unless they
// bring it forward themselves first.
class ComingForward {
public:
    // No input for this long, and the person is taken to be away or watching.
    static constexpr std::chrono::seconds PauseBeforeComingForward{5};

    // `comeForward(data)` brings the window to the front (and back from
    // minimized); it is called only when that takes nobody's keyboard.
    ComingForward(GtkWindow* window, void (*comeForward)(gpointer data), gpointer data);
    ~ComingForward();
    ComingForward(const ComingForward&) = delete;
    ComingForward& operator=(const ComingForward&) = delete;

    // The window is to come forward.
    void Request();
    // One tick of the timer: a request that waits is carried out once the
    // person has paused.
    void Tick();

private:
    bool MayComeForwardNow() const;
    void Done();

    GtkWindow* window_;
    void (*comeForward_)(gpointer);
    gpointer data_;
    bool waiting_ = false;
};

}  // namespace nimbrel
