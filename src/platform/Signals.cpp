#include "Signals.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace nimbrel::signals {
namespace {

int wakeUp = -1;  // the write end of the pipe the main loop watches

// Only what is safe in a signal handler: one byte down the pipe.
void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeUp, &byte, 1);
    errno = saved;
}

// A fault of the program's own comes with a code above zero; kill(2),
// tgkill(2) and sigqueue(3) send one of zero or below.
void OnFaultSignal(int signal, siginfo_t* info, void*) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // A fault happens again on return, now with the default; a sent signal
    // has to be sent again. Blocked in its handler, it arrives at the return.
    if (info->si_code <= 0) ::raise(signal);
}

struct Closer {
    void (*Close)(void*);
    void* Data;
};

gboolean OnWakeUp(int fd, GIOCondition, gpointer closer) {
    char bytes[64];
    ssize_t n = 0;
    while ((n = ::read(fd, bytes, sizeof bytes)) > 0) {
        const auto* c = static_cast<Closer*>(closer);
        for (ssize_t i = 0; i < n; ++i) c->Close(c->Data);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

std::vector<int> Closing(int engineSignal) {
    // SIGXCPU is missing: the JavaScript engine takes it for itself.
    std::vector<int> closing = {SIGHUP,  SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGXFSZ, SIGSTKFLT};
    for (int rt = SIGRTMIN; rt <= SIGRTMAX; ++rt) closing.push_back(rt);
    std::erase(closing, engineSignal);
    return closing;
}

void KeepCoreDumpSignals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGQUIT, &standard, nullptr);
    struct sigaction fault {};
    fault.sa_sigaction = OnFaultSignal;
    fault.sa_flags = SA_SIGINFO;
    sigemptyset(&fault.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS}) ::sigaction(signal, &fault, nullptr);
    sigset_t dumping;
    sigemptyset(&dumping);
    for (int signal : {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS}) sigaddset(&dumping, signal);
    ::sigprocmask(SIG_UNBLOCK, &dumping, nullptr);
}

void CloseOn(void (*close)(void* data), void* data, int engineSignal) {
    int pipe[2];
    if (!g_unix_open_pipe(pipe, FD_CLOEXEC, nullptr)) return;
    g_unix_set_fd_nonblocking(pipe[0], TRUE, nullptr);
    g_unix_set_fd_nonblocking(pipe[1], TRUE, nullptr);
    wakeUp = pipe[1];
    g_unix_fd_add(pipe[0], G_IO_IN, OnWakeUp, new Closer{close, data});

    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : Closing(engineSignal)) ::sigaction(signal, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace nimbrel::signals
