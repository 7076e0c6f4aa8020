#include "ImagePage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Descriptor.h"
#include "ReplaceFile.h"
#include "Texts.h"

namespace nimbrel {
namespace {

std::string SystemError(int error = errno) { return std::strerror(error); }

}  // namespace

ImagePageFile::ImagePageFile(const std::filesystem::path& directory)
    : locate_([directory](int&) { return directory; }) {}

std::filesystem::path ImagePageFile::Write(std::string_view bytes, std::string& error) {
    int locateError = 0;
    const std::filesystem::path directory = locate_(locateError);
    if (locateError) {
        error = SystemError(locateError);
        return {};
    }
    const Descriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        error = SystemError();
        return {};
    }
    struct stat info {};
    const std::string pageName(texts::ImagePageFile);
    if (const int failed = ReplaceFile(folder.Get(), pageName, bytes, 0644,
                                       [&info](int fd) { return ::fstat(fd, &info) == 0; })) {
        error = SystemError(failed);
        return {};
    }
    const std::filesystem::path page = directory / pageName;
    if (!written_.empty() && written_ != page) RemoveWritten();
    written_ = page;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return page;
}

void ImagePageFile::RemoveWritten() {
    if (written_.empty()) return;
    const std::filesystem::path page = std::exchange(written_, {});
    const Descriptor folder(::open(page.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) return;
    const std::string name = page.filename().string();
    struct stat info {};
    if (::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    // Someone else's file now stands there: it is not ours to remove.
    if (!S_ISREG(info.st_mode) || info.st_dev != device_ || info.st_ino != inode_) return;
    ::unlinkat(folder.Get(), name.c_str(), 0);
}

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

bool IsImagePageUri(std::string_view uri) {
    return uri.starts_with("file:") && uri.ends_with("/" + std::string(texts::ImagePageFile));
}

void ShowImagePage(std::string_view address, ImagePageFile& page, WebView& view, Notifier& messages) {
    const auto fail = [&messages](const std::string& description) {
        messages.ShowMessage(std::string(texts::WriteError) + description);
    };
    std::string error;
    const std::filesystem::path path = page.Write(ImagePageText(address), error);
    if (path.empty()) return fail(error);
    const NavigateResult result = view.Navigate(path.string());
    if (!result.Started) fail(result.Description);
}

}  // namespace nimbrel
