/* Stands in for a GL driver that never comes back from a frame: preloaded (LD_PRELOAD) into
 * a program that draws with OpenGL, its glFinish hands the first calls on to the driver and
 * waits for good from a chosen call on, once it has made a file that tells the test so.
 *
 *   OVRA_HELD_GL_FRAME=3:/tmp/x/held   the third glFinish makes /tmp/x/held and never returns
 *
 * Without the variable every call goes to the driver. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <unistd.h>

void glFinish(void) {
    static atomic_long calls;
    const char* hold = getenv("OVRA_HELD_GL_FRAME");
    char* path = NULL;
    const long held = hold != NULL ? strtol(hold, &path, 10) : 0;
    if (held > 0 && *path == ':' && atomic_fetch_add(&calls, 1) + 1 >= held) {
        const int fd = open(path + 1, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) close(fd);
        for (;;) pause();
    }
    void (*finish)(void) = (void (*)(void))dlsym(RTLD_NEXT, "glFinish");
    if (finish != NULL) finish();
}
