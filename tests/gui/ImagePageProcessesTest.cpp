// After an image page and Back, the window's tree holds the web processes
// the page shown needs and no more, read from /proc as anyone outside the
// program would read them.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "Texts.h"
#include "WindowFixture.h"

namespace nimbrel::testing {
namespace {

constexpr const char* WebProcessName = "WebKitWebProces";  // as /proc spells it, cut at 15

// Every live process below this one: its parent and its name.
struct ProcessTree {
    std::map<pid_t, std::pair<pid_t, std::string>> Processes;

    static ProcessTree Read() {
        std::map<pid_t, std::pair<pid_t, std::string>> all;
        std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
        while (dirent* entry = proc ? readdir(proc.get()) : nullptr) {
            const pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0) continue;
            // A process that ends meanwhile reads as nothing.
            const std::string text = ReadFile("/proc/" + std::string(entry->d_name) + "/stat");
            const auto open = text.find('('), close = text.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) continue;
            if (text[close + 2] == 'Z') continue;  // ended, not yet collected
            all[pid] = {std::atoi(text.c_str() + close + 4), text.substr(open + 1, close - open - 1)};
        }
        ProcessTree tree;
        for (const auto& [pid, process] : all)
            for (pid_t up = process.first; up > 1; up = all.count(up) ? all[up].first : 0)
                if (up == ::getpid()) {
                    tree.Processes[pid] = process;
                    break;
                }
        return tree;
    }

    std::set<pid_t> WebProcesses() const {
        std::set<pid_t> found;
        for (const auto& [pid, process] : Processes)
            if (process.second == WebProcessName) found.insert(pid);
        return found;
    }

    std::string Describe() const {
        std::ostringstream text;
        for (const auto& [pid, process] : Processes) text << pid << " " << process.second << " (of " << process.first << "); ";
        return text.str();
    }
};

std::set<pid_t> Common(const std::set<pid_t>& a, const std::set<pid_t>& b) {
    std::set<pid_t> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.begin()));
    return both;
}

class ImagePageProcessesTest : public WindowTest {
protected:
    bool ShowImagePageAndGoBack() {
        const std::string home = WebAddress("/");
        Choose("MnuEastCONUS_US_IR");
        if (!RunUntil([&] {
                return CurrentUri().ends_with(std::string("/") + std::string(texts::ImagePageFile)) &&
                       !webkit_web_view_is_loading(window_->Browser());
            })) {
            ADD_FAILURE() << "the image page did not load; the view shows " << CurrentUri();
            return false;
        }
        imagePageWebProcesses = ProcessTree::Read().WebProcesses();
        Activate("back");
        if (!WaitForPage(home)) {
            ADD_FAILURE() << "Back did not return to the start page; the view shows " << CurrentUri();
            return false;
        }
        return true;
    }

    std::set<pid_t> imagePageWebProcesses;  // while the image page was shown
};

// The image page is a file, another site than the product's, so it gets a
// web process of its own, and Back gets a fresh one again. Of the processes
// before and during the image page none is left to show anything: the start
// page's first process has ended, so has the image page's. The engine may
// hold one spare process ready for the next navigation (it starts one at the
// first change of site and, with the sandbox on, never uses it); anything
// more is a process kept for a page no longer shown. A walk back and forth
// adds nothing after the first.
TEST_F(ImagePageProcessesTest, AfterAnImagePageAndBackOnlyThePagesProcessesRemain) {
    ASSERT_TRUE(WaitForPage(WebAddress("/")));
    RunFor(1s);
    const std::set<pid_t> start = ProcessTree::Read().WebProcesses();
    ASSERT_EQ(start.size(), 1u) << ProcessTree::Read().Describe();

    ASSERT_TRUE(ShowImagePageAndGoBack());
    const std::set<pid_t> during = imagePageWebProcesses;
    auto settled = [&] {
        const std::set<pid_t> now = ProcessTree::Read().WebProcesses();
        return Common(now, start).empty() && now.size() <= 2 && Common(now, during).size() <= 1;
    };
    EXPECT_TRUE(RunUntil(settled, 10s)) << ProcessTree::Read().Describe();
    const ProcessTree after = ProcessTree::Read();
    const std::set<pid_t> web = after.WebProcesses();
    EXPECT_TRUE(Common(web, start).empty()) << "the start page's first process lives on: " << after.Describe();
    EXPECT_LE(Common(web, during).size(), 1u) << "processes of the image page's moment live on: " << after.Describe();
    EXPECT_GE(web.size(), 1u) << "no process shows the page: " << after.Describe();
    EXPECT_LE(web.size(), 2u) << "more than the page's process and the engine's spare: " << after.Describe();

    for (int walk = 0; walk < 3; ++walk) ASSERT_TRUE(ShowImagePageAndGoBack()) << "walk " << walk;
    EXPECT_TRUE(RunUntil([&] { return ProcessTree::Read().Processes.size() <= after.Processes.size(); }, 10s))
        << "before: " << after.Describe() << "\nnow: " << ProcessTree::Read().Describe();
    EXPECT_LE(ProcessTree::Read().WebProcesses().size(), 2u) << ProcessTree::Read().Describe();
}

}  // namespace
}  // namespace nimbrel::testing
