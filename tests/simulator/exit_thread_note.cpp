// Preloaded into a simulator run by the process-end tests: at _exit, writes the number of the
// process's threads and whether the thread calling it is the process's main thread to the file
// that QUORVIX_EXIT_NOTE names ("1 main"), then exits as _exit does.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int CountThreads() {
    int threads = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            threads += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
    return threads;
}

} // namespace

extern "C" [[noreturn]] void _exit(int status) {
    if (const char* note = std::getenv("QUORVIX_EXIT_NOTE")) {
        // A joined thread's /proc entry may outlive its join by a moment (the kernel lets the
        // joiner go on before it has finished the thread's exit): a thread still listed is
        // looked for again for up to two seconds before it counts.
        int threads = CountThreads();
        for (int i = 0; i < 200 && threads > 1; ++i) {
            usleep(10000);
            threads = CountThreads();
        }
        if (std::FILE* file = std::fopen(note, "w")) {
            std::fprintf(file, "%d %s\n", threads,
                         syscall(SYS_gettid) == getpid() ? "main" : "other");
            std::fclose(file);
        }
    }
    using Exit = void (*)(int);
    reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "_exit"))(status);
    __builtin_unreachable();
}
