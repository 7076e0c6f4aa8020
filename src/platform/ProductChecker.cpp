#include "ProductChecker.h"

#include <libsoup/soup.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "Address.h"
#include "Files.h"
#include "VersionNumbers.h"
#include "WebPorts.h"

namespace nimbrel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto HttpUriFlags = GUriFlags(SOUP_HTTP_URI_FLAGS);

// Names under .invalid never resolve: no look-up is made for them.
bool IsInvalidName(const char* host) {
    return host && (g_ascii_strcasecmp(host, "invalid") == 0 || g_str_has_suffix(host, ".invalid"));
}

std::string UserAgent() {
    return "Nimbrel/" + std::to_string(NIMBREL_VERSION_MAJOR) + "." + std::to_string(NIMBREL_VERSION_MINOR) + "." +
           std::to_string(NIMBREL_VERSION_PATCH) + " (product check)";
}

// "host", or "host:port" when the address names a port not its scheme's own.
std::string HostOf(GUri* uri) {
    if (!uri || !g_uri_get_host(uri)) return {};
    g_autofree char* host = g_ascii_strdown(g_uri_get_host(uri), -1);
    const int port = g_uri_get_port(uri);  // -1 for the scheme's own: the flags normalise it away
    return port > 0 ? std::string(host) + ":" + std::to_string(port) : std::string(host);
}

class Checker;

// Why a request was stopped from our side.
enum class Stop { No, RequestTime, CheckTime, Finished };

// One product's request, followed through its redirects.
struct Request {
    Checker* Owner;
    std::size_t Index;
    std::string Queue;  // the host it was asked of first, whose turn it takes
    std::string Uri;    // the address asked now
    std::string Host = {};  // of that address, for the progress line
    int Redirects = 0;
    Clock::time_point Started = Clock::now();
    bool Connected = false;  // a connection to the current host was made
    Stop Stopped = Stop::No;
    GCancellable* Cancel = g_cancellable_new();
    guint Deadline = 0;
    SoupMessage* Message = nullptr;
    GInputStream* Body = nullptr;
    std::string Bytes = {};

    ~Request() {
        if (Deadline) g_source_remove(Deadline);
        g_clear_object(&Body);
        g_clear_object(&Message);
        g_object_unref(Cancel);
    }
};

// The products of one host, asked in turn.
struct HostQueue {
    std::deque<std::size_t> Waiting;
    std::size_t Asking = 0;
    bool Answered = false;  // it has given an HTTP answer: it may have more than one connection
    CheckFailure Failed = CheckFailure::None;  // its first connection's, which its other products share
    std::string Why;
};

bool IsSilence(CheckFailure failure) {
    return failure == CheckFailure::TimedOut || failure == CheckFailure::Refused ||
           failure == CheckFailure::UnknownHost || failure == CheckFailure::NoRoute;
}

class Checker {
public:
    Checker(const std::vector<ProductToCheck>& products, const CheckLimits& limits,
            const std::function<void(const CheckProgress&)>& progress)
        : products_(products), limits_(limits), progress_(progress), results_(products.size()) {
        // The session's own limits stand above ours: a connection that timed
        // out may not be given back yet when the next request starts, and a
        // request the session queued would wait with no timeout of its own.
        session_ = soup_session_new_with_options(
            "timeout", static_cast<guint>(limits.ConnectSeconds), "user-agent", UserAgent().c_str(),
            "max-conns-per-host", static_cast<int>(2 * limits.ConnectionsPerHost), "max-conns",
            static_cast<int>(2 * limits.ConnectionsAtOnce), nullptr);
    }
    ~Checker() {
        if (tick_) g_source_remove(tick_);
        if (deadline_) g_source_remove(deadline_);
        g_object_unref(session_);
    }

    std::vector<CheckResult> Run() {
        for (std::size_t i = 0; i < products_.size(); ++i) {
            results_[i] = {products_[i], {}, CheckStatus::Ok};
            if (products_[i].Local) {
                std::error_code error;
                if (!std::filesystem::is_regular_file(products_[i].Address, error))
                    results_[i].Answer.Failure = CheckFailure::Missing;
                Finish(i);
                continue;
            }
            g_autoptr(GUri) uri = g_uri_parse(products_[i].Address.c_str(), HttpUriFlags, nullptr);
            std::string host = HostOf(uri);
            if (!queues_.contains(host)) order_.push_back(host);
            queues_[host].Waiting.push_back(i);
        }
        deadline_ = g_timeout_add(static_cast<guint>(limits_.CheckSeconds) * 1000, OnCheckTime, this);
        tick_ = g_timeout_add_seconds(1, OnTick, this);
        StartWhatMay();
        while (done_ < products_.size()) g_main_context_iteration(nullptr, TRUE);
        return std::move(results_);
    }

private:
    // Every host in turn gets a connection while there are connections to
    // give: the hosts that answer slowly do not hold the others up.
    void StartWhatMay() {
        for (bool started = true; started && !timeUp_;) {
            started = false;
            for (const std::string& name : order_) {
                if (asking_.size() >= limits_.ConnectionsAtOnce) return;
                HostQueue& host = queues_[name];
                const std::size_t allowed = host.Answered ? limits_.ConnectionsPerHost : 1;
                if (host.Waiting.empty() || host.Asking >= allowed) continue;
                const std::size_t index = host.Waiting.front();
                host.Waiting.pop_front();
                ++host.Asking;
                started = true;
                Start(index, name);
            }
        }
    }

    void Start(std::size_t index, const std::string& queue) {
        auto* request = new Request{this, index, queue, products_[index].Address};
        asking_.insert(request);
        request->Deadline = g_timeout_add(static_cast<guint>(limits_.RequestSeconds) * 1000, OnRequestTime, request);
        Send(request);
    }

    static gboolean OnRequestTime(gpointer data) {
        auto* request = static_cast<Request*>(data);
        request->Deadline = 0;
        request->Stopped = Stop::RequestTime;
        g_cancellable_cancel(request->Cancel);
        return G_SOURCE_REMOVE;
    }

    // The check's own end: what is being asked is stopped, what is not yet is not asked.
    static gboolean OnCheckTime(gpointer data) {
        auto& self = *static_cast<Checker*>(data);
        self.deadline_ = 0;
        self.timeUp_ = true;
        const std::string why = "not asked: the check's " + std::to_string(self.limits_.CheckSeconds) + " s ran out first";
        for (auto& [name, host] : self.queues_) self.JudgeWaiting(host, CheckFailure::NotAsked, why);
        // A request may end at once as it is cancelled, and leave the list.
        const std::vector<Request*> asking(self.asking_.begin(), self.asking_.end());
        for (Request* request : asking) request->Stopped = Stop::CheckTime;
        for (Request* request : asking)
            if (self.asking_.contains(request)) g_cancellable_cancel(request->Cancel);
        return G_SOURCE_REMOVE;
    }

    static gboolean OnTick(gpointer data) {
        static_cast<Checker*>(data)->Report();
        return G_SOURCE_CONTINUE;
    }

    static void OnNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer data) {
        if (event == G_SOCKET_CLIENT_CONNECTED) static_cast<Request*>(data)->Connected = true;
    }

    void Send(Request* request) {
        CheckAnswer& answer = results_[request->Index].Answer;
        answer.FinalAddress = request->Uri;
        g_autoptr(GUri) uri = g_uri_parse(request->Uri.c_str(), HttpUriFlags, nullptr);
        const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
        request->Host = HostOf(uri);
        request->Connected = false;
        if (!uri || !scheme || (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0))
            return Done(request, CheckFailure::Other, "not a web address");
        if (IsBadPort(WebPort(uri)))
            return Done(request, CheckFailure::BlockedPort, "port " + std::to_string(WebPort(uri)));
        if (IsInvalidName(g_uri_get_host(uri))) return Done(request, CheckFailure::UnknownHost, "a name under .invalid");
        g_clear_object(&request->Message);
        request->Message = soup_message_new_from_uri(SOUP_METHOD_GET, uri);
        soup_message_add_flags(request->Message, SOUP_MESSAGE_NO_REDIRECT);
        g_signal_connect(request->Message, "network-event", G_CALLBACK(OnNetworkEvent), request);
        soup_session_send_async(session_, request->Message, G_PRIORITY_DEFAULT, request->Cancel, OnSent, request);
    }

    // No answer, in words that say how far it came.
    std::string Silence(const Request& request) const {
        switch (request.Stopped) {
        case Stop::CheckTime:
            return "still waiting when the check's " + std::to_string(limits_.CheckSeconds) + " s ran out";
        case Stop::RequestTime:
            return "no whole answer in " + std::to_string(limits_.RequestSeconds) + " s";
        default:
            break;
        }
        return (request.Connected ? "connected, but no answer in " : "no connection in ") +
               std::to_string(limits_.ConnectSeconds) + " s";
    }

    CheckFailure FailureOf(const GError* error, const Request& request) const {
        if (request.Stopped != Stop::No) return CheckFailure::TimedOut;
        if (error->domain == G_TLS_ERROR) return CheckFailure::Tls;
        if (error->domain == G_RESOLVER_ERROR) return CheckFailure::UnknownHost;
        if (error->domain != G_IO_ERROR) return CheckFailure::Other;
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED: return CheckFailure::Refused;
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE: return CheckFailure::NoRoute;
        case G_IO_ERROR_TIMED_OUT:
        case G_IO_ERROR_CANCELLED: return CheckFailure::TimedOut;
        default: return CheckFailure::Other;
        }
    }

    static void OnSent(GObject* session, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<Request*>(data);
        Checker& self = *request->Owner;
        g_autoptr(GError) error = nullptr;
        request->Body = soup_session_send_finish(SOUP_SESSION(session), result, &error);
        if (!request->Body) {
            const CheckFailure failure = self.FailureOf(error, *request);
            return self.Done(request, failure, failure == CheckFailure::TimedOut ? self.Silence(*request) : error->message);
        }
        if (request->Redirects == 0) self.queues_[request->Queue].Answered = true;

        CheckAnswer& answer = self.results_[request->Index].Answer;
        const guint status = soup_message_get_status(request->Message);
        answer.Http = static_cast<int>(status);
        SoupMessageHeaders* headers = soup_message_get_response_headers(request->Message);
        const char* location = soup_message_headers_get_one(headers, "Location");
        if (SOUP_STATUS_IS_REDIRECTION(status) && location) {
            if (request->Redirects >= self.limits_.MaxRedirects)
                return self.Done(request, CheckFailure::Other,
                                 "more than " + std::to_string(self.limits_.MaxRedirects) + " redirects");
            g_autofree char* next = g_uri_resolve_relative(request->Uri.c_str(), location, HttpUriFlags, nullptr);
            if (!next) return self.Done(request, CheckFailure::Other, "a redirect to no valid address");
            ++request->Redirects;
            request->Uri = next;
            self.Discard(*request);
            return self.Send(request);
        }
        const char* type = soup_message_headers_get_content_type(headers, nullptr);
        answer.ContentType = type ? type : "";
        // Only an image is told by its body, and only by its first bytes.
        if (self.products_[request->Index].Image && SOUP_STATUS_IS_SUCCESSFUL(status)) return self.ReadMore(request);
        self.Done(request, CheckFailure::None, {});
    }

    void ReadMore(Request* request) {
        const std::size_t wanted = BytesToTellAnImage - request->Bytes.size();
        g_input_stream_read_bytes_async(request->Body, wanted, G_PRIORITY_DEFAULT, request->Cancel, OnRead, request);
    }

    static void OnRead(GObject* stream, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<Request*>(data);
        g_autoptr(GError) error = nullptr;
        g_autoptr(GBytes) bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
        if (!bytes) {
            // The status and type came: the body is judged on what came of it.
            const bool stalled = request->Stopped != Stop::No || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
            request->Owner->results_[request->Index].Answer.BodyStalled = stalled;
            return request->Owner->Done(request, CheckFailure::None, {});
        }
        gsize size = 0;
        const auto* start = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        request->Bytes.append(start, size);
        if (size == 0 || request->Bytes.size() >= BytesToTellAnImage) {
            if (size == 0) request->Stopped = Stop::Finished;  // the whole body came
            return request->Owner->Done(request, CheckFailure::None, {});
        }
        request->Owner->ReadMore(request);
    }

    // The rest of an answer is not wanted: its connection is dropped rather
    // than read to the end, which may never come.
    void Discard(Request& request) {
        if (!request.Body) return;
        if (request.Stopped != Stop::Finished) {
            g_cancellable_cancel(request.Cancel);
            g_object_unref(request.Cancel);
            request.Cancel = g_cancellable_new();
        }
        g_input_stream_close(request.Body, nullptr, nullptr);
        g_clear_object(&request.Body);
        if (request.Stopped == Stop::Finished) request.Stopped = Stop::No;
    }

    void Done(Request* request, CheckFailure failure, const std::string& why) {
        CheckAnswer& answer = results_[request->Index].Answer;
        answer.Failure = failure;
        answer.Why = why;
        if (failure != CheckFailure::None) answer.FinalAddress = request->Uri;
        answer.FirstBytes = request->Bytes;
        answer.Milliseconds = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - request->Started).count());
        HostQueue& host = queues_[request->Queue];
        --host.Asking;
        // Its host did not answer at all: the host's other products get the same.
        if (request->Redirects == 0 && IsSilence(failure) && !host.Answered && host.Failed == CheckFailure::None) {
            host.Failed = failure;
            host.Why = why;
        }
        const std::size_t index = request->Index;
        Discard(*request);
        asking_.erase(request);
        delete request;
        Finish(index);
        if (host.Failed != CheckFailure::None)
            JudgeWaiting(host, host.Failed, "not asked; another product on this host got: " + host.Why);
        StartWhatMay();
    }

    void JudgeWaiting(HostQueue& host, CheckFailure failure, const std::string& why) {
        while (!host.Waiting.empty()) {
            const std::size_t index = host.Waiting.front();
            host.Waiting.pop_front();
            results_[index].Answer.Failure = failure;
            results_[index].Answer.Why = why;
            Finish(index);
        }
    }

    void Finish(std::size_t index) {
        CheckResult& result = results_[index];
        Verdict verdict = Judge(result.Product, result.Answer);
        result.Status = verdict.Status;
        result.Why = std::move(verdict.Why);
        ++done_;
        Report();
    }

    void Report() const {
        if (!progress_) return;
        CheckProgress progress{done_, products_.size()};
        std::vector<const Request*> waiting(asking_.begin(), asking_.end());
        std::sort(waiting.begin(), waiting.end(),
                  [](const Request* a, const Request* b) { return a->Started < b->Started; });
        const auto now = Clock::now();
        for (const Request* request : waiting)
            if (now - request->Started >= std::chrono::seconds(1) &&
                std::find(progress.WaitingFor.begin(), progress.WaitingFor.end(), request->Host) ==
                    progress.WaitingFor.end())
                progress.WaitingFor.push_back(request->Host);
        progress_(progress);
    }

    const std::vector<ProductToCheck>& products_;
    CheckLimits limits_;
    std::function<void(const CheckProgress&)> progress_;
    std::vector<CheckResult> results_;
    SoupSession* session_;
    std::map<std::string, HostQueue> queues_;
    std::vector<std::string> order_;  // the hosts in the order first met
    std::set<Request*> asking_;
    std::size_t done_ = 0;
    bool timeUp_ = false;
    guint deadline_ = 0;
    guint tick_ = 0;
};

// The terminal's width, for a progress line that stays on one line.
std::size_t TerminalColumns(int fd) {
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

std::vector<CheckResult> CheckProducts(const std::vector<ProductToCheck>& products, const CheckLimits& limits,
                                       const std::function<void(const CheckProgress&)>& progress) {
    // The check runs before, and instead of, any window: the main context is its own.
    std::vector<CheckResult> results;
    {
        Checker checker(products, limits, progress);
        results = checker.Run();
    }
    while (g_main_context_iteration(nullptr, FALSE)) {}
    return results;
}

int RunProductCheck(const ProductCheckOptions& options, std::ostream& out, std::ostream& err) {
    const SettingsFiles settings = SettingsFiles::OfUser();
    EndpointTable endpoints;
    ProductTable products;
    if (const std::string problems = LoadCatalogueSettings(settings.InOrder(), endpoints, products); !problems.empty())
        err << problems << "\n\n";

    const std::vector<ProductToCheck> list = ProductsToCheck(endpoints, products, ApplicationDirectory());
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const auto progress = [&err, terminal](const CheckProgress& now) {
        if (!terminal) return;
        // One column left free: a line that fills the width wraps on some terminals.
        const std::size_t width = TerminalColumns(STDERR_FILENO) - 1;
        err << "\r" << ProgressLine(now.Done, now.Total, now.WaitingFor, width) << "\033[K";
        if (now.Done == now.Total) err << "\r\033[K";
        err << std::flush;
    };
    const std::vector<CheckResult> results = CheckProducts(list, CheckLimits{}, progress);

    std::string answer;
    if (options.Tsv) {
        answer = TsvHeader();
        for (const CheckResult& result : results) answer += TsvLine(result);
    } else {
        answer = CheckTable(results);
    }
    if (options.Suggest) {
        const std::string lines = SuggestedSettings(results);
        // Standard output stays pure TSV; a table is followed by the lines.
        const std::string said = lines.empty() ? "" : "Lines for " + Printable(settings.Products.string()) + ":\n" + lines;
        if (options.Tsv) err << said;
        else if (!said.empty()) answer += "\n" + said;
    }
    err.flush();
    // Written at once, so that the system's reason for a failure is the one read here.
    errno = 0;
    out << answer;
    out.flush();
    const int writeError = errno;
    if (!out) {
        err << "nimbrel: the check's answer could not be written to standard output"
            << (writeError ? std::string(": ") + g_strerror(writeError) : std::string()) << "\n";
        err.flush();
        return 1;
    }
    return CheckExitStatus(results);
}

}  // namespace nimbrel
