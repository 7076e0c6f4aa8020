#include "ImagePage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Texts.h"

namespace nimbrel {
namespace {

// Holds the page file open for one write and closes it on every path.
class PageFile {
public:
    explicit PageFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~PageFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    bool WriteAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    // A delayed write error (a full disk over NFS, say) shows up here.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string SystemError() { return std::strerror(errno); }

}  // namespace

std::string ImagePageText(std::string_view address) {
    std::string page;
    page.reserve(186 + 2 * address.size());
    const auto line = [&page](std::initializer_list<std::string_view> pieces) {
        for (auto piece : pieces) page += piece;
        page += "\r\n";
    };
    line({"<head>"});
    line({"<META HTTP-EQUIV=\"Expires\" CONTENT=\"0\">"});
    line({"<META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\">"});
    line({"<title>", address, "</title>"});
    line({"</head>"});
    line({"<body>"});
    line({"<p align=\"center\"><img border=\"0\" src=\"", address, "\"></p>"});
    line({"</body>"});
    return page;
}

void ShowImagePage(std::string_view address, const std::filesystem::path& appDirectory, WebView& view,
                   Notifier& messages) {
    const auto fail = [&messages](const std::string& description) {
        messages.ShowMessage(std::string(texts::WriteError) + description);
    };
    const std::filesystem::path pagePath = appDirectory / texts::ImagePageFile;
    std::string error;
    {
        PageFile file(pagePath);
        if (!file.IsOpen()) error = SystemError();
        else if (!file.WriteAll(ImagePageText(address))) error = SystemError();
        else if (!file.Close()) error = SystemError();
    }
    // The file is closed by now, on the failure path too.
    if (!error.empty()) return fail(error);
    const NavigateResult result = view.Navigate(pagePath.string());
    if (!result.Started) fail(result.Description);
}

}  // namespace nimbrel
