#include "ProductChecker.h"

#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>

#include "Address.h"
#include "Files.h"
#include "VersionNumbers.h"
#include "WebPorts.h"

namespace nimbrel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto HttpUriFlags = GUriFlags(SOUP_HTTP_URI_FLAGS);

CheckFailure FailureOf(const GError* error) {
    if (error->domain == G_TLS_ERROR) return CheckFailure::Tls;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) return CheckFailure::Refused;
    if (error->domain == G_RESOLVER_ERROR) return CheckFailure::UnknownHost;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))  // the whole request's time ran out
        return CheckFailure::TimedOut;
    return CheckFailure::Other;
}

// Names under .invalid never resolve: no look-up is made for them.
bool IsInvalidName(const char* host) {
    return host && (g_ascii_strcasecmp(host, "invalid") == 0 || g_str_has_suffix(host, ".invalid"));
}

std::string UserAgent() {
    return "Nimbrel/" + std::to_string(NIMBREL_VERSION_MAJOR) + "." + std::to_string(NIMBREL_VERSION_MINOR) + "." +
           std::to_string(NIMBREL_VERSION_PATCH) + " (product check)";
}

class Checker;

// One product's request, followed through its redirects.
struct Request {
    Checker* Owner;
    std::size_t Index;
    std::string Host;  // its queue
    std::string Uri;   // the address asked now
    int Redirects = 0;
    Clock::time_point Started = {};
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

class Checker {
public:
    Checker(const std::vector<ProductToCheck>& products, const CheckLimits& limits,
            const std::function<void(std::size_t, std::size_t)>& progress)
        : products_(products), limits_(limits), progress_(progress), results_(products.size()) {
        session_ = soup_session_new_with_options("timeout", static_cast<guint>(limits.ConnectSeconds), "user-agent",
                                                 UserAgent().c_str(),
                                                 "max-conns-per-host", 1, nullptr);
    }
    ~Checker() { g_object_unref(session_); }

    std::vector<CheckResult> Run() {
        for (std::size_t i = 0; i < products_.size(); ++i) {
            results_[i] = {products_[i], {}, CheckStatus::Ok};
            if (products_[i].Local) {
                std::error_code error;
                if (!std::filesystem::is_regular_file(products_[i].Address, error)) {
                    results_[i].Answer.Failure = CheckFailure::Missing;
                    results_[i].Answer.Why = "not on disk";
                }
                Finish(i);
                continue;
            }
            g_autoptr(GUri) uri = g_uri_parse(products_[i].Address.c_str(), HttpUriFlags, nullptr);
            std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
            g_autofree char* lower = g_ascii_strdown(host.c_str(), -1);
            host = lower + std::string(":") + std::to_string(uri ? WebPort(uri) : 0);
            if (queues_[host].empty()) hosts_.push_back(host);
            queues_[host].push_back(i);
        }
        while (active_ < limits_.HostsAtOnce && !hosts_.empty()) StartHost();
        while (done_ < products_.size()) g_main_context_iteration(nullptr, TRUE);
        return std::move(results_);
    }

private:
    void StartHost() {
        const std::string host = hosts_.front();
        hosts_.pop_front();
        ++active_;
        StartNext(host);
    }

    // The host's next product, or the next host once this one has none left.
    void StartNext(const std::string& host) {
        auto& queue = queues_[host];
        if (queue.empty()) {
            --active_;
            if (!hosts_.empty()) StartHost();
            return;
        }
        const std::size_t index = queue.front();
        queue.pop_front();
        auto* request = new Request{this, index, host, products_[index].Address, 0, Clock::now()};
        request->Deadline = g_timeout_add_seconds(static_cast<guint>(limits_.RequestSeconds), OnDeadline, request);
        Send(request);
    }

    static gboolean OnDeadline(gpointer data) {
        auto* request = static_cast<Request*>(data);
        request->Deadline = 0;
        g_cancellable_cancel(request->Cancel);
        return G_SOURCE_REMOVE;
    }

    void Send(Request* request) {
        CheckAnswer& answer = results_[request->Index].Answer;
        answer.FinalAddress = request->Uri;
        g_autoptr(GUri) uri = g_uri_parse(request->Uri.c_str(), HttpUriFlags, nullptr);
        const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
        if (!uri || !scheme || (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0))
            return Done(request, CheckFailure::Other, "not a web address");
        if (IsBadPort(WebPort(uri)))
            return Done(request, CheckFailure::BlockedPort, "port " + std::to_string(WebPort(uri)));
        if (IsInvalidName(g_uri_get_host(uri))) return Done(request, CheckFailure::UnknownHost, "a name under .invalid");
        g_clear_object(&request->Message);
        request->Message = soup_message_new_from_uri(SOUP_METHOD_GET, uri);
        soup_message_add_flags(request->Message, SOUP_MESSAGE_NO_REDIRECT);
        soup_session_send_async(session_, request->Message, G_PRIORITY_DEFAULT, request->Cancel, OnSent, request);
    }

    static void OnSent(GObject* session, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<Request*>(data);
        Checker& self = *request->Owner;
        g_autoptr(GError) error = nullptr;
        request->Body = soup_session_send_finish(SOUP_SESSION(session), result, &error);
        if (!request->Body) return self.Done(request, FailureOf(error), error->message);

        CheckAnswer& answer = self.results_[request->Index].Answer;
        const guint status = soup_message_get_status(request->Message);
        answer.Http = static_cast<int>(status);
        SoupMessageHeaders* headers = soup_message_get_response_headers(request->Message);
        const char* location = soup_message_headers_get_one(headers, "Location");
        if (SOUP_STATUS_IS_REDIRECTION(status) && location) {
            if (request->Redirects >= self.limits_.MaxRedirects)
                return self.Done(request, CheckFailure::Other, "more than 10 redirects");
            g_autofree char* next = g_uri_resolve_relative(request->Uri.c_str(), location, HttpUriFlags, nullptr);
            if (!next) return self.Done(request, CheckFailure::Other, "a redirect to no valid address");
            ++request->Redirects;
            request->Uri = next;
            g_clear_object(&request->Body);
            return self.Send(request);
        }
        const char* type = soup_message_headers_get_content_type(headers, nullptr);
        answer.ContentType = type ? type : "";
        self.ReadMore(request);
    }

    void ReadMore(Request* request) {
        const std::size_t wanted = std::min<std::size_t>(limits_.MaxBodyBytes - request->Bytes.size(), 16 * 1024);
        if (wanted == 0) return Done(request, CheckFailure::None, {});
        g_input_stream_read_bytes_async(request->Body, wanted, G_PRIORITY_DEFAULT, request->Cancel, OnRead, request);
    }

    static void OnRead(GObject* stream, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<Request*>(data);
        g_autoptr(GError) error = nullptr;
        g_autoptr(GBytes) bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
        // A body cut short still answered: the status and type came.
        if (!bytes || g_bytes_get_size(bytes) == 0)
            return request->Owner->Done(request, CheckFailure::None, {});
        gsize size = 0;
        const auto* data_ = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        request->Bytes.append(data_, size);
        request->Owner->ReadMore(request);
    }

    void Done(Request* request, CheckFailure failure, const std::string& why) {
        CheckResult& result = results_[request->Index];
        result.Answer.Failure = failure;
        result.Answer.Why = why;
        if (failure != CheckFailure::None) result.Answer.FinalAddress = request->Uri;
        result.Answer.FirstBytes = request->Bytes.substr(0, 64);
        result.Answer.Milliseconds = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - request->Started).count());
        const std::string host = request->Host;
        const std::size_t index = request->Index;
        if (request->Body) g_input_stream_close(request->Body, nullptr, nullptr);
        delete request;
        Finish(index);
        StartNext(host);
    }

    void Finish(std::size_t index) {
        CheckResult& result = results_[index];
        result.Status = StatusOf(result.Product, result.Answer);
        ++done_;
        if (progress_) progress_(done_, products_.size());
    }

    const std::vector<ProductToCheck>& products_;
    CheckLimits limits_;
    std::function<void(std::size_t, std::size_t)> progress_;
    std::vector<CheckResult> results_;
    SoupSession* session_;
    std::map<std::string, std::deque<std::size_t>> queues_;
    std::deque<std::string> hosts_;  // hosts not started yet, in the order first met
    std::size_t active_ = 0;
    std::size_t done_ = 0;
};

}  // namespace

std::vector<CheckResult> CheckProducts(const std::vector<ProductToCheck>& products, const CheckLimits& limits,
                                       const std::function<void(std::size_t, std::size_t)>& progress) {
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
    const auto progress = [&err, terminal](std::size_t done, std::size_t total) {
        if (!terminal) return;
        err << "\rChecked " << done << " of " << total << " products" << (done == total ? "\r\033[K" : "") << std::flush;
    };
    const std::vector<CheckResult> results = CheckProducts(list, CheckLimits{}, progress);

    if (options.Tsv) {
        out << TsvHeader();
        for (const CheckResult& result : results) out << TsvLine(result);
    } else {
        out << CheckTable(results);
    }
    if (options.Suggest) {
        const std::string lines = SuggestedSettings(results);
        // Standard output stays pure TSV; a table is followed by the lines.
        std::ostream& to = options.Tsv ? err : out;
        if (!lines.empty())
            to << (options.Tsv ? "" : "\n") << "Lines for " << settings.Products.string() << ":\n" << lines;
    }
    out.flush();
    err.flush();
    return out ? CheckExitStatus(results) : 1;
}

}  // namespace nimbrel
