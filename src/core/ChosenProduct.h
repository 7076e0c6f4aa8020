#pragma once

#include <string>
#include <utility>

namespace nimbrel {

// The product a person chose last: its name and caption in the catalogue and
// the address the view was sent to for it. It is kept whether or not that
// address could be loaded, so that ReLoad, the idle refresh and a network
// that comes back ask for it again. A choice of no product (Go, Search, a
// link the person opened) is a choice with no name.
class ChosenProduct {
public:
    // The next choice is the product of this name and caption.
    void Showing(std::string name, std::string caption) {
        nextName_ = std::move(name);
        nextCaption_ = std::move(caption);
    }
    // A person's choice went to `uri`: the product announced by Showing, if any.
    void Chose(std::string uri) {
        name_ = std::exchange(nextName_, {});
        caption_ = std::exchange(nextCaption_, {});
        uri_ = std::move(uri);
    }

    const std::string& Name() const { return name_; }
    const std::string& Caption() const { return caption_; }
    const std::string& Uri() const { return uri_; }
    bool Empty() const { return uri_.empty(); }

private:
    std::string nextName_;
    std::string nextCaption_;
    std::string name_;
    std::string caption_;
    std::string uri_;
};

}  // namespace nimbrel
