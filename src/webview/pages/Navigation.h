#pragma once

#include <string>

#include "ChosenProduct.h"

namespace nimbrel {

// The one door to what the view loads. Only the adapter starts a load, stops
// one or ends the page's process; a page guard that decides the page must
// change asks it here, and hears of what follows as it hears of every load.
// The door also says what it knows of the loads it started.
class Navigation {
public:
    // The product a person chose last.
    virtual const ChosenProduct& Chosen() const = 0;
    // The address the load under way asked for, followed through its redirects.
    virtual const std::string& LoadUri() const = 0;
    // Whether the load under way began with the chosen product's own address.
    virtual bool ProductLoad() const = 0;
    // Whether the load event now being told belongs to one of our own pages:
    // that is no download of the product.
    virtual bool OwnPageEvent() const = 0;
    // Whether the view's document is one of our own pages.
    virtual bool ShowsOwnPage() const = 0;
    // Whether one of our own pages has been asked for and has not finished loading.
    virtual bool OwnPageComing() const = 0;

    // Our page in place of `uri`, saying why it cannot be shown. For an image
    // page, `address` is the picture's address and `title` the page's title.
    virtual void ShowFailure(const std::string& uri, const std::string& reason, const std::string& address = {},
                             const std::string& title = {}) = 0;
    // The load of `uri` is being refused for this reason; our page follows
    // when the engine reports the load as ended.
    virtual void Refuse(const std::string& uri, std::string reason) = 0;
    // The page's process is ended; whatever the view shows next is asked for apart.
    virtual void EndPageProcess() = 0;
    // The view goes to `uri`: a person's choice, carried out (again, in a
    // fresh process, after an ended one).
    virtual void Load(const std::string& uri) = 0;
    // The page shown, loaded again.
    virtual void Reload() = 0;
    // The load under way is stopped; the engine then reports it as failed.
    virtual void StopLoading() = 0;

protected:
    ~Navigation() = default;
};

}  // namespace nimbrel
