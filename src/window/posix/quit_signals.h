// SIGINT, SIGTERM and SIGHUP end the program quietly with status 0, wherever
// they land.
//
// A handler only writes to a pipe that the platform's wait watches, so a
// tick being drawn finishes and the loop ends cleanly. While the program is
// in a call that may wait on the display server (a round trip at start, a
// write to a server that has stopped reading), the handler ends the process
// itself: nothing it would wait for is worth a hang. Signals ignored when
// the program started (nohup) stay ignored.
//
// SIGCONT is noted too: the program had been stopped, and the loop drops
// the ticks of the stop rather than fire them in a burst.
//
// The handlers are the process's: one QuitSignals at a time. Its end puts
// back the handlers it replaced and closes its pipe.
#pragma once

#include <csignal>

namespace runtime {

class QuitSignals {
public:
    // Raises std::logic_error while another QuitSignals exists.
    QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;
    ~QuitSignals();

    // Until this is called a quit signal ends the process at once; from
    // then on it makes fd() readable.
    void deliver_to_loop();
    // Readable once a quit signal has come.
    [[nodiscard]] int fd() const { return m_read_fd; }
    // Whether SIGCONT has come since the last look: the program had been
    // stopped. Its handler also ends a wait in poll() at once.
    [[nodiscard]] bool take_continued();

    // Marks a stretch that may wait on the display server: a quit signal
    // that lands inside it ends the process at once.
    class MayBlock {
    public:
        MayBlock();
        MayBlock(const MayBlock&) = delete;
        MayBlock& operator=(const MayBlock&) = delete;
        ~MayBlock();

    private:
        bool m_was;
    };

    // Holds off every signal that would end the process, not only the quit
    // signals, for a stretch that must not be cut short (a shared-memory
    // segment between its making and its removal); one that comes
    // meanwhile lands when the stretch ends. Faults raised by the stretch
    // itself (SIGSEGV and the like) cannot wait, and are not held.
    class Held {
    public:
        Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held();

    private:
        sigset_t m_old;
    };

private:
    static constexpr int kCount = 4; // the quit signals and SIGCONT
    int m_read_fd = -1;
    int m_write_fd = -1;
    struct sigaction m_replaced[kCount]{};
    bool m_installed[kCount]{};
};

} // namespace runtime
