#pragma once

#include <filesystem>
#include <string>

#include "ChosenProduct.h"
#include "IdleWatchdog.h"
#include "LastViewStore.h"

namespace nimbrel {

// Our own page for a product that cannot be shown, in the style of the local
// pages: the product's caption, its address, the reason in plain words, when
// the next automatic try comes, and the picture the product last showed. The
// page stands in for the failed address (the view's address stays the
// product's), so ReLoad and the idle refresh try the product again, never
// this page.
class FailurePage {
public:
    FailurePage(const IdleWatchdog& watchdog, std::filesystem::path localPages, LastViewStore lastViews);

    struct Made {
        std::string Html;
        std::string Uri;  // the address the page stands in for
    };
    // The page for `failed`, which failed for `reason`. When the load was the
    // chosen product's (`productLoad`, or `failed` is its address) the page
    // names the product, shows its last view and stands in for its own
    // address. `address` is the address shown (the picture's, for an image
    // page), `title` the document's title; both default to the failed one's.
    Made For(const ChosenProduct& chosen, bool productLoad, const std::string& failed, const std::string& reason,
             const std::string& address = {}, const std::string& title = {}) const;

private:
    std::string LastViewOf(const std::string& entry) const;

    const IdleWatchdog& watchdog_;
    std::filesystem::path localPages_;
    LastViewStore lastViews_;
};

}  // namespace nimbrel
