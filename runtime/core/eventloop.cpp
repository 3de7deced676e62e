#include "runtime/core/eventloop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {
// Longest sleep of ProcessSystemEvents when nothing happens. Every event (socket, timer, input)
// wakes it at once, so this only bounds how late a wait notices the clock; short enough for
// time-outs of seconds, long enough that an idle station costs next to nothing.
constexpr int kIdleWakeMs = 10;

struct LoopState {
    std::array<rt::EventHook, 16> hooks{};
    bool quit = false;
    int quitCode = 0;
    rt::ProgrammingErrorHandler errorHandler = nullptr;
    QApplication* app = nullptr;
    QTimer* wake = nullptr;
};
LoopState& state() {
    static LoopState s;
    return s;
}
QElapsedTimer& monoClock() {
    static QElapsedTimer c = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return c;
}
// Qt keeps pointers to argc/argv for the life of the application.
int g_argc = 1;
char g_arg0[] = "station";
char* g_argv[] = {g_arg0, nullptr};
} // namespace

namespace rt {
int AddEventHook(EventHook hook) {
    auto& hooks = state().hooks;
    for (std::size_t i = 0; i < hooks.size(); ++i) {
        if (!hooks[i]) {
            hooks[i] = hook;
            return static_cast<int>(i);
        }
    }
    return -1;
}
void RemoveEventHook(int id) {
    if (id >= 0 && id < static_cast<int>(state().hooks.size()))
        state().hooks[static_cast<std::size_t>(id)] = nullptr;
}
ProgrammingErrorHandler SetProgrammingErrorHandler(ProgrammingErrorHandler handler) {
    ProgrammingErrorHandler previous = state().errorHandler;
    state().errorHandler = handler;
    return previous;
}
void ReportProgrammingError(const char* what) {
    if (state().errorHandler)
        state().errorHandler(what);
}
} // namespace rt

int InitRunTime(int argc, char* argv[]) {
    (void)monoClock();
    if (QCoreApplication::instance())
        return 1;
    if (argc > 0 && argv) {
        g_argc = 1;
        g_argv[0] = argv[0];
    }
    // QApplication aborts when no display can be opened; check first so start-up can fail
    // cleanly with an exit code instead of a core dump.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
#ifndef _WIN32
        std::fprintf(stderr, "VORLANIX-Monitoring: no display to connect to (DISPLAY is not set)\n");
        return 0;
#endif
    }
    // A display that is named but cannot be opened makes Qt end the process from inside the
    // constructor; turn that into a clear line and the start-up failure code instead of an abort.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "VORLANIX-Monitoring: cannot start the user interface: %s\n",
                         qPrintable(msg));
            std::_Exit(255);
        }
        if (previous)
            previous(type, ctx, msg);
    });
    // Qt's own poll-based event dispatcher instead of the GLib main context: a recording run
    // passes through the event loop once per frame or two (hundreds of times a second per sensor),
    // and GLib's preparing, checking and locking of its sources on every pass cost the station
    // a sixth to a fifth of its CPU time at such rates. Native (GTK) file dialogs need the GLib main
    // loop to run, so Qt's own dialogs are used. A QT_NO_GLIB set by whoever starts the station
    // stands; the setting is not handed down to processes the station starts.
    const bool chooseDispatcher = !qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (chooseDispatcher)
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    state().app = new QApplication(g_argc, g_argv);
    if (chooseDispatcher)
        qunsetenv("QT_NO_GLIB");
    qInstallMessageHandler(previous);
    state().wake = new QTimer();
    state().wake->setSingleShot(true);
    return 1;
}

void CloseRunTime() {
    delete state().wake;
    state().wake = nullptr;
    delete state().app;
    state().app = nullptr;
}

static void runHooks() {
    for (auto hook : state().hooks)
        if (hook)
            hook();
}

int ProcessSystemEvents() {
    if (!QCoreApplication::instance())
        return 0;
    // Sleep until an event arrives, at most kIdleWakeMs: pending events are handled at once, a
    // silent line costs no CPU, and time-outs measured between calls stay accurate.
    if (state().wake)
        state().wake->start(kIdleWakeMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (state().wake)
        state().wake->stop();
    runHooks();
    return 0;
}

int RunUserInterface() {
    state().quit = false;
    while (!state().quit)
        ProcessSystemEvents();
    state().quit = false;
    return state().quitCode;
}

int QuitUserInterface(int returnCode) {
    state().quit = true;
    state().quitCode = returnCode;
    return 0;
}

bool QuitRequested() {
    return state().quit;
}

double Timer() {
    return static_cast<double>(monoClock().nsecsElapsed()) / 1e9;
}
