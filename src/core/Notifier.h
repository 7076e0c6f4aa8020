#pragma once

#include <string>

namespace nimbrel {

// A modal message with an OK button only, titled with the application title.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace nimbrel
