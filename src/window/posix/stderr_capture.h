// What a library writes straight to stderr during one call, caught so that
// the program can say it in its own words, or not at all.
//
// stderr is pointed at an unnamed memory file meanwhile: one descriptor
// more while it lasts (the saved stderr), so that a program short of them
// still has what the library needs. Where even that is not to be had,
// failed() says why.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace runtime {

class StderrCapture {
public:
    StderrCapture() {
        m_saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (m_saved < 0) {
            m_error = errno;
            return;
        }
        const int file = memfd_create("rays-stderr", MFD_CLOEXEC);
        if (file < 0 || dup2(file, STDERR_FILENO) < 0) {
            m_error = errno;
            if (file >= 0) close(file);
            close(m_saved);
            m_saved = -1;
            return;
        }
        close(file);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() { restore(); }

    // The errno that kept stderr from being caught (EMFILE where the
    // descriptors ran out), 0 while it is caught.
    [[nodiscard]] int failed() const { return m_error; }

    // Puts stderr back and returns what was written meanwhile, without the
    // line ends it closed with.
    std::string restore() {
        std::string text;
        if (m_saved < 0) return text;
        char buffer[512];
        ssize_t n;
        for (off_t at = 0; (n = pread(STDERR_FILENO, buffer, sizeof buffer, at)) > 0; at += n)
            text.append(buffer, static_cast<std::size_t>(n));
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

private:
    int m_saved = -1, m_error = 0;
};

} // namespace runtime
