// How the player ends on Linux and other POSIX systems with an X display.
//
//   Signals ............. WaitForEndSignals, PrepareEnding, EndRequested
//   The box ............. AfterForkInChild, EndIfBoxShowing, ShowEndableMessageBox
//   Lost display ........ OnDisplayLost, DisplayConnected, BeginShutdown
//
// A session that ends (a logout, a shutdown, Ctrl+C, a closed terminal)
// sends a termination signal and, a while later, kills what still runs; a
// player that asked "Please confirm" then would lose its settings. So these
// signals end it at once, as a confirmed quit does. A display server that
// goes away makes the display library end the process through `exit`; the
// exit handler then must not wait on the dead connection, and the settings
// are written before anything that talks to the display.
#include "host/shutdown.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/host.h"

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The display library's own status for a lost connection.
constexpr int LostDisplayStatus = 1;

// The signals' own thread and the main thread both touch these.
std::atomic<bool> EndAsked{false};
std::atomic<bool> BoxShowing{false};
std::atomic<bool> ShuttingDown{false};
// Claimed by whichever thread ends the process while a box was up: the
// main thread back from the box, or the signals' thread.
std::atomic<bool> EndClaimed{false};
bool DisplayLost = false;
pid_t PlayerProcess = 0;

// Blocked in every thread of the player and taken by one thread of their
// own, which waits for them: no handler runs in the middle of another
// thread's work, and none waits behind a thread that is itself waiting,
// as happens wherever handlers are put off to a safe point (under the
// thread checker, for one).
sigset_t EndSignalSet;
pthread_t EndSignalThread;

// While the confirmation box is up, the main thread waits in the host
// library's box loop, which no request to end reaches: in a child process
// of the library's own with SDL2, in the player's own process with SDL 3
// beneath the compatibility library. So whichever thread sees the end and
// the box together ends the player with its settings written, as a
// confirmed quit would; a child box dies with the player. The libraries'
// own exit handlers are not run: they would free the display library's
// locks under the main thread, which may be in the box's loop.
void EndIfBoxShowing() {
    if (!EndAsked.load() || !BoxShowing.load() || EndClaimed.exchange(true)) return;
    Shutdown();
    std::fflush(nullptr);
    _exit(0);
}

// Started once, before any other thread, so that it is the only one that
// takes these signals; a thread made just before the host library forks
// the box's process made that fork hang under the address checker.
void* WaitForEndSignals(void*) {
    for (;;) {
        int signal = 0;
        if (sigwait(&EndSignalSet, &signal) != 0) continue;
        EndAsked.store(true);
        EndIfBoxShowing();
    }
}

// A thread a library made with a mask of its own may still be handed one:
// it goes on to the signals' thread, which takes it as its own.
void PassOnEndSignal(int signal) {
    pthread_kill(EndSignalThread, signal);
}

// Runs in every child the player's process forks. A child is a copy of the
// player's forking thread alone, mask and handlers included, without the
// signals' thread: whatever it runs, the signals must reach it as they reach
// any program. Of the children only the box's is ours to mind: it must die
// of the signals that end a session, and never outlive the player.
void AfterForkInChild() {
    for (const int signal : EndSignals)
        std::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &EndSignalSet, nullptr);
    if (!BoxShowing.load()) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != PlayerProcess) _exit(1);
}

// The display library calls this when the connection breaks, and ends the
// process if it returns.
int OnDisplayLost(Display*) {
    // The box's own connection: the box fails, and the player sees it fail.
    if (getpid() != PlayerProcess) _exit(1);
    // Met while the exit handler releases the host objects: the settings
    // are written already, and nothing is left worth a wait.
    if (ShuttingDown.load()) _exit(LostDisplayStatus);
    DisplayLost = true;
    std::exit(LostDisplayStatus);
}

// Asked of the connection's socket, without a word to the server: closed by
// the server, it reads as the end of the stream.
bool DisplayConnected() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!Host.Window || !SDL_GetWindowWMInfo(Host.Window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    const int socket = ConnectionNumber(info.info.x11.display);
    pollfd ready = {socket, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return true;
    if (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    char next = 0;
    return recv(socket, &next, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Signals

void PrepareEnding() {
    PlayerProcess = getpid();
    // The host library would turn these signals into a quit request, which
    // asks for confirmation.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A write to a display that is gone is then reported as an error, not
    // fatal before the settings are written.
    std::signal(SIGPIPE, SIG_IGN);
    sigemptyset(&EndSignalSet);
    for (const int signal : EndSignals)
        sigaddset(&EndSignalSet, signal);
    // Every thread made from here on inherits the mask. Without their own
    // thread the signals stay unblocked and end the player as they would
    // any program, which loses only the last second's settings.
    pthread_atfork(nullptr, nullptr, AfterForkInChild);
    pthread_sigmask(SIG_BLOCK, &EndSignalSet, nullptr);
    if (pthread_create(&EndSignalThread, nullptr, WaitForEndSignals, nullptr) != 0) {
        pthread_sigmask(SIG_UNBLOCK, &EndSignalSet, nullptr);
    } else {
        pthread_detach(EndSignalThread);
        struct sigaction action = {};
        action.sa_handler = PassOnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : EndSignals)
            sigaction(signal, &action, nullptr);
    }
    XSetIOErrorHandler(OnDisplayLost);
}

bool EndRequested() {
    return EndAsked.load();
}

// ---------------------------------------------------------------------------
// The box

int ShowEndableMessageBox(const SDL_MessageBoxData* box, int* chosen) {
    BoxShowing.store(true);
    // An end that came before the box was marked up found no box.
    EndIfBoxShowing();
    const int shown = SDL_ShowMessageBox(box, chosen);
    BoxShowing.store(false);
    // The signals' thread is ending the process: nothing more is this
    // thread's.
    if (EndClaimed.exchange(true))
        for (;;)
            pause();
    EndClaimed.store(false);
    return shown;
}

// ---------------------------------------------------------------------------
// Lost display

bool BeginShutdown() {
    ShuttingDown.store(true);
    // The process's end releases the host objects too; over a dead
    // connection releasing them would wait forever, and while the main thread
    // is in the box they are its.
    return !DisplayLost && !BoxShowing.load() && DisplayConnected();
}
