// Preloaded into rays by a test: no memfd, so the picture takes a System V
// segment, and a signal the moment that segment is attached: SIGTERM, or
// the one RAYS_TEST_SHM_SIGNAL numbers.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/shm.h>

int memfd_create(const char* name, unsigned int flags) {
    (void)name;
    (void)flags;
    errno = ENOSYS;
    return -1;
}

void* shmat(int id, const void* address, int flags) {
    void* symbol = dlsym(RTLD_NEXT, "shmat");
    void* (*real)(int, const void*, int);
    memcpy(&real, &symbol, sizeof real);
    void* attached = real(id, address, flags);
    const char* number = getenv("RAYS_TEST_SHM_SIGNAL");
    raise(number ? atoi(number) : SIGTERM);
    return attached;
}
