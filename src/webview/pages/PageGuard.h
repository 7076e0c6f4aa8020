#pragma once

#include <webkit/webkit.h>

#include <string>

namespace nimbrel {

// One rule for what a page Nimbrel does not control may do. The adapter
// connects every signal of the view once and asks its guards in one stated
// order; no guard connects a signal of the view itself. Each method has a
// default that does nothing, so a guard says only what it cares about.
class PageGuard {
public:
    virtual ~PageGuard() = default;

    // Before any command of a person reaches the view (a choice, ReLoad,
    // Back, Forward, Stop); the idle refresh is UnattendedRefresh.
    virtual void BeforeCommand() {}
    // The page is reloaded because nobody has used the window for a while.
    virtual void UnattendedRefresh() {}
    // The view is sent to `uri` because a person asked for it.
    virtual void PersonChose(const std::string& /*uri*/) {}
    // One second of Timer1.
    virtual void Tick() {}
    // A person used the page itself: a key, a button or a touch (Press),
    // the wheel (Wheel), or only the pointer moving over it (Pointer).
    enum class Hand { Press, Wheel, Pointer };
    virtual void PersonUsedView(Hand /*hand*/) {}

    // The view's signals. Where a signal can be answered, the first guard
    // that answers (returns true, or a widget) ends the asking.
    virtual void LoadChanged(WebKitLoadEvent /*event*/) {}
    virtual bool DecidePolicy(WebKitPolicyDecision* /*decision*/, WebKitPolicyDecisionType /*type*/) {
        return false;
    }
    virtual bool LoadFailed(const std::string& /*uri*/, GError* /*error*/) { return false; }
    virtual bool LoadFailedWithTlsErrors(const std::string& /*uri*/, GTlsCertificateFlags /*errors*/) { return false; }
    // A document or one of its parts (a picture, a script) begins to load.
    virtual void ResourceLoadStarted(WebKitWebResource* /*resource*/) {}
    virtual void ProcessTerminated(WebKitWebProcessTerminationReason /*reason*/) {}
    virtual void ResponsivenessChanged(bool /*responsive*/) {}
    // Changes the page's context menu; nothing answers it.
    virtual void ContextMenu(WebKitContextMenu* /*menu*/, WebKitHitTestResult* /*hit*/) {}
    virtual GtkWidget* Create(WebKitNavigationAction* /*action*/) { return nullptr; }
    // The page's own alert, confirm, prompt or "Leave this page?".
    virtual bool ScriptDialog(WebKitScriptDialog* /*dialog*/) { return false; }
    // The page's own window.print().
    virtual bool Print(WebKitPrintOperation* /*operation*/) { return false; }
};

}  // namespace nimbrel
