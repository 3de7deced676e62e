#pragma once
// The run-time's single-threaded event loop. Everything the station does after start-up is a
// callback run from here or from a nested ProcessSystemEvents inside a long-running callback.

namespace rt {
// Hooks run after each round of event processing (used by the TCP library to raise data-ready
// again while unread bytes remain). Returns an id for RemoveEventHook.
using EventHook = void (*)();
int AddEventHook(EventHook hook);
void RemoveEventHook(int id);

// Called when an operation is given a panel or control that does not exist. In test builds the
// installed handler fails the running test; elsewhere it is a no-op.
using ProgrammingErrorHandler = void (*)(const char* what);
// Returns the handler that was installed before.
ProgrammingErrorHandler SetProgrammingErrorHandler(ProgrammingErrorHandler handler);
void ReportProgrammingError(const char* what);
} // namespace rt

// Creates the application object. Returns 1 on success, 0 when no display can be opened (the
// caller then ends with -1). Safe to call more than once.
int InitRunTime(int argc, char* argv[]);
// Destroys the application object (tests re-create it per process only).
void CloseRunTime();

// Runs pending events and their callbacks and returns. When nothing is pending it sleeps until the
// next event or a few milliseconds, so loops that call it repeatedly neither spin nor stall.
int ProcessSystemEvents();
// Runs events until QuitUserInterface is called; returns the value passed to it.
int RunUserInterface();
// Marks the outer loop to end. Called from inside a nested ProcessSystemEvents, the nested work
// finishes first and then the outer loop ends.
int QuitUserInterface(int returnCode);
// True once QuitUserInterface has been called and RunUserInterface has not yet returned.
bool QuitRequested();

// Monotonic clock in seconds.
double Timer();
