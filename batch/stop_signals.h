// Ctrl+C in the terminal, a closed terminal and a polite kill (as at the end
// of a desktop session) as one stop request for a running batch, the same
// in the desktop programs and on the command line: the files being written
// are finished as playable movies before the program ends. The same signal a
// second time ends the program at once.
//
// The handler only writes a byte into a pipe and runs the owner's
// lock-free action; the owner watches ReadEnd() (the desktop's event loop)
// or polls Take() (the command line's loop).
//
// The programs catch the signals from their first own instruction on
// (CatchStopSignalsAtStart, run from the executable's pre-initialisers,
// before any library's start-up code; only the system's loading of the
// libraries comes earlier): a stop that comes while the program is still
// starting is kept, and the StopSignals made later hands it on.
#pragma once

#include <csignal>

namespace engine {

// Catches SIGINT, SIGTERM and SIGHUP from now on, before any StopSignals
// exists: the first one is kept (StopSignals::First()). Lets them through
// when the program was started with them held back, so that one that came
// before is taken now. Safe to call more than once.
void CatchStopSignalsAtStart();

// The signature of an entry of an executable's ".preinit_array".
extern "C" void CatchStopSignalsAtStartEntry(int argc, char** argv, char** envp);

// Put into a program's own source once: the stop signals are caught before
// the libraries start up (only an executable's pre-initialisers run that
// early).
#define ENGINE_CATCH_STOP_SIGNALS_AT_START                                                   \
    [[gnu::used, gnu::section(".preinit_array")]] static void (*engineCatchStopSignalsAtStart)( \
        int, char**, char**) = engine::CatchStopSignalsAtStartEntry

class StopSignals {
public:
    // Called inside the signal handler with the signal's number: lock-free
    // stores only (BatchRunner::Stop is one).
    using InHandler = void (*)(int signalNumber);

    // From now on SIGINT, SIGTERM and SIGHUP are caught. A stop signal that
    // came before (see CatchStopSignalsAtStart) is handed on at once: the
    // action runs and ReadEnd() is readable. One object at a time; the
    // destructor gives them their default actions back.
    explicit StopSignals(InHandler inHandler = nullptr);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool watching() const { return readEnd_ >= 0; }
    // Readable once a stop signal has come (-1 when no pipe could be made).
    int ReadEnd() const { return readEnd_; }
    // Empties the pipe: whether a stop signal came since the last call.
    bool Take();
    // The first stop signal this process caught; 0 while none came.
    static int First();

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

}  // namespace engine
