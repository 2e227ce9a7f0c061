// A program that loads, with dlopen, a plugin linking the base library (fork_hook_plugin.cpp)
// and logs through it from fork handlers of its own, in every stage: one set registered before
// the load, whose hook before a fork the C library runs after the library's and whose hooks
// after it before the library's, and, given "beside", one set registered after the load. Each
// handler flushes the log after its record. It forks again and again, and each child flushes
// and ends; given "beside", from its main thread while another thread logs, given "first",
// each time from a new thread, so that the process's first record, and each forking thread's,
// is made by a handler.
//
//   fork_hook_host <plugin> <folder> <forks> beside|first
//
// The records go to <folder>/host.log, the program's error output to <folder>/errors. A
// handler's record reads "fork <n>, process <pid>: <stage>, registered <before|after> the
// load"; the other thread's "beside <i>", and its last "beside: <count> records". Ends with 0
// once every fork has returned and every child has ended with 0.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

void (*g_log)(const char*) = nullptr;
void (*g_flush)() = nullptr;
std::atomic<int> g_fork{0};

void LogStage(const char* stage, const char* registered) {
    char text[128];
    std::snprintf(text, sizeof text, "fork %d, process %d: %s, registered %s the load",
                  g_fork.load(), static_cast<int>(::getpid()), stage, registered);
    g_log(text);
    g_flush();
}

void PrepareBefore() { LogStage("prepare", "before"); }
void ParentBefore() { LogStage("parent", "before"); }
void ChildBefore() { LogStage("child", "before"); }
void PrepareAfter() { LogStage("prepare", "after"); }
void ParentAfter() { LogStage("parent", "after"); }
void ChildAfter() { LogStage("child", "after"); }

template <class Function>
Function Find(void* plugin, const char* name) {
    return reinterpret_cast<Function>(::dlsym(plugin, name));
}

// Whether the fork returned and its child ended with 0.
bool ForkAndReap() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        g_flush();
        ::_exit(0);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const bool beside = std::strcmp(argv[4], "beside") == 0;
    const std::string errors = std::string(argv[2]) + "/errors";
    const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errorFile < 0 || ::dup2(errorFile, STDERR_FILENO) < 0) return 2;
    if (::pthread_atfork(&PrepareBefore, &ParentBefore, &ChildBefore) != 0) return 2;
    void* plugin = ::dlopen(argv[1], RTLD_NOW);
    if (!plugin) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    const auto start = Find<int (*)(const char*)>(plugin, "ForkHookPluginStart");
    g_flush = Find<void (*)()>(plugin, "ForkHookPluginFlush");
    g_log = Find<void (*)(const char*)>(plugin, "ForkHookPluginLog");
    if (!start || !g_flush || !g_log || start(argv[2]) != 0) return 2;
    if (beside && ::pthread_atfork(&PrepareAfter, &ParentAfter, &ChildAfter) != 0) return 2;

    std::atomic<bool> stop{false};
    long logged = 0;
    std::thread other;
    if (beside) {
        other = std::thread([&] {
            char text[64];
            for (; !stop.load(); ++logged) {
                std::snprintf(text, sizeof text, "beside %ld", logged);
                g_log(text);
            }
        });
    }
    const int forks = std::atoi(argv[3]);
    bool forked = true;
    for (int n = 1; n <= forks && forked; ++n) {
        g_fork = n;
        if (beside) {
            forked = ForkAndReap();
        } else {
            std::thread([&] { forked = ForkAndReap(); }).join();
        }
    }
    if (beside) {
        stop = true;
        other.join();
        char text[64];
        std::snprintf(text, sizeof text, "beside: %ld records", logged);
        g_log(text);
    }
    g_flush();
    return forked ? 0 : 3;
}
