#include "Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <glib.h>

#include "Descriptor.h"
#include "Texts.h"

namespace nimbrel {

int MakeOwnDirectory(const std::filesystem::path& directory) {
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    const Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsOpen()) return errno;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return errno;
    if (info.st_uid != ::geteuid()) return EPERM;
    if ((info.st_mode & 077) && ::fchmod(fd.Get(), 0700) != 0) return errno;
    return 0;
}

namespace {

// The program's folder in each of the user's base directories.
constexpr const char* OwnDirectoryName = "nimbrel";

bool IsDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// An absolute path from the environment; the XDG rules ignore relative ones.
std::filesystem::path AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return value;
}

// Owned by this user, and no one else may write in it: a member of a group
// that may write could replace the page between its write and its reading.
bool IsUsersOwn(const std::filesystem::path& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH))) return false;
    return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// <base>/nimbrel, made private if missing.
PageDirectory PrivateDirectoryIn(const std::filesystem::path& base) {
    const std::filesystem::path directory = base / OwnDirectoryName;
    if (const int error = MakeOwnDirectory(directory)) return {{}, error};
    return {directory, 0};
}

// Normal form: the warnings page's path is compared with a title the web
// view reports, and that never holds "..".
std::filesystem::path InstalledPagesDirectory(const std::filesystem::path& programDirectory,
                                              const std::filesystem::path& installedRelative) {
    const std::filesystem::path installed = (programDirectory / installedRelative).lexically_normal();
    return installed.has_filename() ? installed : installed.parent_path();
}

}  // namespace

std::filesystem::path LocalPagesDirectory(const std::filesystem::path& programDirectory,
                                          const std::filesystem::path& installedRelative) {
    std::error_code error;
    if (std::filesystem::exists(programDirectory / texts::WarningsPageFile, error)) return programDirectory;
    const std::filesystem::path installed = InstalledPagesDirectory(programDirectory, installedRelative);
    if (IsDirectory(installed)) return installed;
    return programDirectory;
}

bool IsInstallationData(const std::filesystem::path& programDirectory, const std::filesystem::path& appDirectory,
                        const std::filesystem::path& installedRelative) {
    return appDirectory != programDirectory && appDirectory == InstalledPagesDirectory(programDirectory, installedRelative);
}

std::filesystem::path LocalPagesDirectory(const std::filesystem::path& programDirectory) {
    return LocalPagesDirectory(programDirectory, NIMBREL_PAGES_FROM_PROGRAM);
}

UserDirectories UserDirectories::FromEnvironment() {
    UserDirectories user{AbsoluteFromEnvironment("XDG_RUNTIME_DIR"), AbsoluteFromEnvironment("XDG_CACHE_HOME")};
    if (user.Cache.empty()) {
        std::filesystem::path home = AbsoluteFromEnvironment("HOME");
        if (home.empty())
            if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) home = entry->pw_dir;
        if (!home.empty()) user.Cache = home / ".cache";
    }
    return user;
}

PageDirectory PrivateDirectory(const UserDirectories& user) {
    if (!user.Runtime.empty() && IsDirectory(user.Runtime)) return PrivateDirectoryIn(user.Runtime);
    if (user.Cache.empty()) return {{}, ENOENT};
    // The cache may not exist yet on a fresh account.
    std::error_code error;
    std::filesystem::create_directories(user.Cache, error);
    if (error) return {{}, error.value()};
    return PrivateDirectoryIn(user.Cache);
}

PageDirectory ImagePageDirectory(const std::filesystem::path& appDirectory, const UserDirectories& user,
                                 bool installationData) {
    if (!installationData && IsUsersOwn(appDirectory)) return {appDirectory, 0};
    return PrivateDirectory(user);
}

ImagePageFile::Locator ImagePageLocator(const std::filesystem::path& appDirectory) {
    const bool installed = IsInstallationData(ProgramDirectory(), appDirectory, NIMBREL_PAGES_FROM_PROGRAM);
    return [appDirectory, installed](int& error) {
        PageDirectory where = ImagePageDirectory(appDirectory, UserDirectories::FromEnvironment(), installed);
        error = where.Error;
        return where.Path;
    };
}

SettingsFiles SettingsFiles::OfUser() {
    const std::filesystem::path directory = std::filesystem::path(g_get_user_config_dir()) / OwnDirectoryName;
    SettingsFiles files{directory / "endpoints.ini", directory / "products.ini"};
    // As for any file of the system's configuration, the first directory
    // that holds it wins; a link that leads nowhere is found, and reported.
    const auto firstHolding = [](const char* name) {
        for (const char* const* system = g_get_system_config_dirs(); *system; ++system) {
            const std::filesystem::path candidate = std::filesystem::path(*system) / OwnDirectoryName / name;
            std::error_code error;
            if (std::filesystem::symlink_status(candidate, error).type() != std::filesystem::file_type::not_found &&
                !error)
                return candidate;
        }
        return std::filesystem::path();
    };
    files.UpdateEndpoints = firstHolding("endpoints.ini");
    files.UpdateProducts = firstHolding("products.ini");
    return files;
}

CatalogueSettingsFiles SettingsFiles::InOrder() const {
    return {UpdateEndpoints.string(), UpdateProducts.string(), Endpoints.string(), Products.string()};
}

std::filesystem::path ProgramDirectory() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path();
    return program.parent_path();
}

std::filesystem::path ApplicationDirectory() { return LocalPagesDirectory(ProgramDirectory()); }

std::filesystem::path DownloadDirectory() {
    std::error_code error;
    if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        downloads && std::filesystem::is_directory(downloads, error))
        return downloads;
    return g_get_home_dir();
}

}  // namespace nimbrel
