#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "WebView.h"

namespace nimbrel {

// The eight CR LF lines of the page that shows one image centred and uncached.
std::string ImagePageText(std::string_view address);

// Writes temp.htm around the image in the application directory and sends the
// web view there. Every failure is shown as a message; none reaches the caller.
void ShowImagePage(std::string_view address, const std::filesystem::path& appDirectory, WebView& view,
                   Notifier& messages);

}  // namespace nimbrel
