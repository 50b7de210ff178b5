// Ctrl+C in the terminal, a closed terminal and a polite kill (as at the end
// of a desktop session) as one stop request for a running batch, the same
// in the desktop programs and on the command line: the files being written
// are finished as playable movies before the program ends. The same signal a
// second time ends the program at once.
//
// The handler only writes a byte into a pipe and runs the owner's
// lock-free action; the owner watches ReadEnd() (the desktop's event loop)
// or polls Take() (the command line's loop).
#pragma once

#include <csignal>

namespace engine {

class StopSignals {
public:
    // Called inside the signal handler with the signal's number: lock-free
    // stores only (BatchRunner::Stop is one).
    using InHandler = void (*)(int signalNumber);

    // From now on SIGINT, SIGTERM and SIGHUP are caught. One object at a
    // time; the destructor gives them their default actions back.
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
