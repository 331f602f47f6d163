// Runs a command as on a file system with no unnamed files: every open
// that asks for O_TMPFILE fails with EOPNOTSUPP. A seccomp filter rather than
// a preloaded library, so that it holds under AddressSanitizer too, whose
// own open comes first.
// Usage: without-tmpfile COMMAND [ARGUMENT]...
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// The low half of a 64-bit argument, wherever the machine keeps it.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define LOW_HALF 4
#else
#define LOW_HALF 0
#endif
#define ARGUMENT(n) (offsetof(struct seccomp_data, args) + 8 * (n) + LOW_HALF)

// O_TMPFILE carries O_DIRECTORY, which a plain open of a directory asks for too.
#define TMPFILE_BIT (O_TMPFILE & ~O_DIRECTORY)

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs("usage: without-tmpfile COMMAND [ARGUMENT]...\n", stderr);
        return 2;
    }
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ARGUMENT(2)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, TMPFILE_BIT, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        perror("without-tmpfile: seccomp");
        return 125;
    }
    execvp(argv[1], argv + 1);
    perror("without-tmpfile: exec");
    return 127;
}
