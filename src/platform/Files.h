#pragma once

// Where the program's files are: the local pages it ships, and the one file it
// writes, temp.htm. Plain C++ over POSIX, no toolkit, so that the rules can
// be tried against real directories without a display.

#include <filesystem>
#include <string>

#include "ImagePage.h"
#include "Products.h"

namespace nimbrel {

// The application directory: where the local pages are. In the build tree
// (and any copy that keeps them together) they stand beside the program; an
// installed program finds them at `installedRelative` from its own directory
// ("../share/nimbrel"), so an installation unpacked under any prefix works.
std::filesystem::path LocalPagesDirectory(const std::filesystem::path& programDirectory,
                                          const std::filesystem::path& installedRelative);
// The same with the installation's own layout.
std::filesystem::path LocalPagesDirectory(const std::filesystem::path& programDirectory);

// Makes `directory` private (mode 0700, the user's) when it is missing, and
// makes an existing one of the user's private again. 0, or the errno that
// says why not: a link or another user's directory in its place is refused
// rather than written through.
int MakeOwnDirectory(const std::filesystem::path& directory);

// The per-user places the image page may go when the application directory
// is not the user's own: the runtime directory first, then the cache.
struct UserDirectories {
    std::filesystem::path Runtime;  // $XDG_RUNTIME_DIR; empty when unset
    std::filesystem::path Cache;    // $XDG_CACHE_HOME, or ~/.cache

    static UserDirectories FromEnvironment();
};

// Where temp.htm is to be written, or the errno that says why nowhere.
struct PageDirectory {
    std::filesystem::path Path;
    int Error = 0;
};

// The user's private directory <runtime or cache>/nimbrel, made with mode
// 0700 and refused when it is a link or another user's. The image page, the
// single-instance lock and the record of the running copy live in it.
PageDirectory PrivateDirectory(const UserDirectories& user);

// Whether `appDirectory` is the installation's data directory of a program
// in `programDirectory`: the pages found through `installedRelative`, not
// beside the program.
bool IsInstallationData(const std::filesystem::path& programDirectory, const std::filesystem::path& appDirectory,
                        const std::filesystem::path& installedRelative);

// The application directory when it is this user's own and writable by no
// one else (a copy run from its build tree or unpacked in the home
// directory); otherwise the private directory. An installation's data
// directory is never written, not even by root, who owns /usr/share; a
// directory that a group or everyone may write is no one's own.
PageDirectory ImagePageDirectory(const std::filesystem::path& appDirectory, const UserDirectories& user,
                                 bool installationData = false);

// The rule above for the program's own image page, with the environment as
// it is at each write.
ImagePageFile::Locator ImagePageLocator(const std::filesystem::path& appDirectory);

// The person's settings files: endpoints.ini and products.ini in
// $XDG_CONFIG_HOME/nimbrel (~/.config/nimbrel unless set). A missing file is
// normal. Under them lies the update of the catalogue that the package
// installs, the same two files in nimbrel/ of the system's configuration
// directories ($XDG_CONFIG_DIRS, /etc/xdg unless set): of each, the first
// directory that holds one.
struct SettingsFiles {
    std::filesystem::path Endpoints;
    std::filesystem::path Products;
    std::filesystem::path UpdateEndpoints = {};  // empty when no directory holds one
    std::filesystem::path UpdateProducts = {};

    static SettingsFiles OfUser();
    // The four in the order they are laid over the built-in tables.
    CatalogueSettingsFiles InOrder() const;
};

// The directory that holds the program file.
std::filesystem::path ProgramDirectory();

// The directory of the local pages: beside the program, or where an
// installed program keeps them.
std::filesystem::path ApplicationDirectory();

// Where the save dialog opens: the desktop's download directory, else the
// home directory.
std::filesystem::path DownloadDirectory();

}  // namespace nimbrel
