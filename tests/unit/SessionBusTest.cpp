#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "SessionBus.h"
#include "ScratchDirectory.h"

namespace nimbrel {
namespace {

// A Unix socket at `path`, listening while the object lives.
class Listener {
public:
    explicit Listener(const std::string& path, bool listening = true) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        if (listening) {
            EXPECT_EQ(::listen(fd_, 4), 0);
        }
    }
    ~Listener() { ::close(fd_); }

private:
    int fd_ = -1;
};

TEST(SessionBus, GoneOnlyWhenEverySocketItNamesIsGone) {
    const testing::ScratchDirectory dir;
    const std::string live = (dir.Path() / "bus").string();
    const std::string deaf = (dir.Path() / "deaf").string();  // a socket file nobody listens on any more
    const Listener listener(live);
    { const Listener closed(deaf, false); }
    const std::string missing = (dir.Path() / "gone" / "bus").string();
    struct Case {
        std::string Address;
        bool Gone;
    };
    const Case cases[] = {
        {"unix:path=" + live, false},
        {"unix:path=" + live + ",guid=0123456789abcdef", false},
        {"unix:path=" + missing, true},
        {"unix:path=" + missing + ",guid=0123456789abcdef", true},
        {"unix:path=" + deaf, true},
        {"unix:abstract=/nimbrel-test-no-such-bus-" + std::to_string(::getpid()), true},
        // %2f is an escaped slash: the same missing path.
        {"unix:path=" + (dir.Path() / "gone").string() + "%2fbus", true},
        {"unix:path=" + missing + ";unix:path=" + live, false},
        {"unix:path=" + missing + ";unix:path=" + deaf, true},
        // What cannot be tried here is left to the bus library.
        {"tcp:host=127.0.0.1,port=1", false},
        {"unix:path=" + missing + ";tcp:host=127.0.0.1,port=1", false},
        {"unix:dir=/tmp", false},
        {"unix:runtime=yes", false},
        {"autolaunch:", false},
        {"", false},
        {"nonsense", false},
        {"unix:path=%zz", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        EXPECT_EQ(SessionBusIsGone(c.Address), c.Gone);
    }
}

}  // namespace
}  // namespace nimbrel
