#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "Notifier.h"
#include "WebView.h"

namespace nimbrel {

// The eight CR LF lines of the page that shows one image centred and uncached.
std::string ImagePageText(std::string_view address);

// temp.htm, the one file the program writes: rewritten for every image page
// in the directory its locator names, and removed at close only if it is
// still the file this copy wrote.
class ImagePageFile {
public:
    // Answers the directory for the page, or sets `error` to an errno. It is
    // asked before every write, so a private directory removed meanwhile is
    // made again.
    using Locator = std::function<std::filesystem::path(int& error)>;

    explicit ImagePageFile(Locator locate) : locate_(std::move(locate)) {}
    // Always in `directory`.
    explicit ImagePageFile(const std::filesystem::path& directory);
    ImagePageFile(const ImagePageFile&) = delete;
    ImagePageFile& operator=(const ImagePageFile&) = delete;

    // Replaces the page with `bytes` in one step: written in full beside it,
    // then renamed over it, so that a reader never sees half a page and a
    // link planted at its name is replaced, never followed. Answers the
    // page's path, or an empty path with the system's words in `error`.
    std::filesystem::path Write(std::string_view bytes, std::string& error);

    // Removes the page if it is still the file written last; failures are
    // not reported. Nothing is removed when this copy wrote no page.
    void RemoveWritten();

private:
    Locator locate_;
    std::filesystem::path written_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// Whether `uri` is the image page, as the web view names it.
bool IsImagePageUri(std::string_view uri);

// Writes the page around the image and sends the web view there. Every
// failure is shown as a message; none reaches the caller.
void ShowImagePage(std::string_view address, ImagePageFile& page, WebView& view, Notifier& messages);

}  // namespace nimbrel
