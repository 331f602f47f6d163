// Where rays-render writes its PNG, opened before anything is drawn, so that
// a target that cannot be written is refused at once, not after the render.
//
// A regular file, or a name not yet taken, is written as a new file that
// takes the target's name only once complete, so a failed or interrupted
// render never leaves a truncated file nor destroys an old one; the
// replacement keeps the old file's permissions, and its owner where the
// system allows. Where the file system allows it, the new file has no name
// until then (O_TMPFILE): even SIGKILL leaves nothing behind, unless it
// comes between the two calls that name the finished file and rename it
// over an old one. Elsewhere it is written beside its target under a
// temporary name from the start, which a caught signal removes
// (signal_cleanup.h).
//
// A file its user may not write is refused, as the shell's `>` would refuse
// it, though replacing it would only need the directory. One its user may
// write where no file may take its place (a directory its user may not
// write in, another user's file in a sticky directory) is written in place,
// as `>` would write it: that write is not atomic. A symbolic link is
// followed: the file it names is replaced, the link stays. Anything else that
// exists (a terminal, a pipe, a device) is written to directly, and "-" is
// standard output.
#pragma once

#include <string>

class OutputFile {
public:
    // Throws std::system_error with the system's reason when `path` cannot
    // be written.
    explicit OutputFile(const std::string& path);
    ~OutputFile(); // what was not committed goes, and a temporary name with it
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where to write, once there is something to write: a file written in
    // place is emptied first.
    int start_writing();

    // Makes what was written the output: synced and put in place.
    // Throws std::system_error if that fails, leaving the old file as it was
    // (unless it was written in place).
    void commit();

private:
    enum class Way {
        kDirect,    // standard output, a device or a pipe
        kUnnamed,   // a file with no name yet, linked in at the end
        kTemporary, // a file under a temporary name, renamed at the end
        kInPlace,   // the target itself
    };

    // Answers of open_unnamed() and open_temporary(): 0 when the file is
    // open, an errno value when it was refused, or this where the system
    // has no unnamed file to give.
    static constexpr int kNoUnnamedFile = -1;

    void open_target(const std::string& path);
    int open_unnamed();
    int open_temporary();
    void open_in_place();
    void take_old_attributes();
    void link_in();
    void forget_temporary();
    void release();

    Way m_way = Way::kDirect;
    int m_fd = -1;
    bool m_owns_fd = true;
    // The target's directory, and names within it: short however long the
    // path, so that any target the system takes has room for a temporary.
    int m_dir = -1;
    std::string m_target;
    bool m_replacing = false;
    std::string m_temporary; // the name the new file has now, if any
};
