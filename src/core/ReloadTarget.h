#pragma once

#include <string>

#include "ChosenProduct.h"

namespace nimbrel {

// What the view holds when a reload is asked for: its document's address
// (empty when it has none) and whether that document is one of our own
// pages, standing in for one that could not be shown.
struct HeldPage {
    std::string Uri;
    bool OwnPage = false;
};

// What a reload, a person's or the unattended one, asks for. The page on
// screen is loaded again, however it was reached: a product, Back, Forward,
// a link. Only a view that holds no page of its own, nothing yet or our
// page in place of one that failed, asks for the product chosen last.
struct ReloadTarget {
    enum class Kind { PageShown, ProductChosen };
    Kind What = Kind::PageShown;
    std::string Uri;
};

inline ReloadTarget WhatReloads(const HeldPage& held, const ChosenProduct& chosen) {
    const bool holdsNoPage = held.Uri.empty() || held.Uri == "about:blank" || held.OwnPage;
    if (holdsNoPage && !chosen.Empty()) return {ReloadTarget::Kind::ProductChosen, chosen.Uri()};
    return {ReloadTarget::Kind::PageShown, held.Uri};
}

}  // namespace nimbrel
