// Preloaded into the program under test: after the first FAIL_THREADS_AFTER threads, every
// pthread_create fails with EAGAIN, as under a limit on threads, leaving the handle it was
// given as it was. A pthread_join of a handle that no pthread_create started aborts the
// program with a word on standard error: joining it would be undefined behaviour.

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using Join = int (*)(pthread_t, void**);

constexpr std::size_t kMost = 4096;
pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_t started[kMost];
std::size_t count = 0;
long made = 0;

long Allowed() {
    const char* value = std::getenv("FAIL_THREADS_AFTER");
    return value != nullptr ? std::atol(value) : -1;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*body)(void*), void* argument) {
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    static const long allowed = Allowed();
    pthread_mutex_lock(&mutex);
    const bool refused = allowed >= 0 && made >= allowed;
    ++made;
    pthread_mutex_unlock(&mutex);
    if (refused) return EAGAIN;
    const int result = real(thread, attributes, body, argument);
    if (result == 0) {
        pthread_mutex_lock(&mutex);
        if (count < kMost) started[count++] = *thread;
        pthread_mutex_unlock(&mutex);
    }
    return result;
}

extern "C" int pthread_join(pthread_t thread, void** result) {
    static const auto real = reinterpret_cast<Join>(dlsym(RTLD_NEXT, "pthread_join"));
    bool known = false;
    pthread_mutex_lock(&mutex);
    for (std::size_t k = 0; k < count && !known; ++k) {
        if (!pthread_equal(started[k], thread)) continue;
        started[k] = started[--count];
        known = true;
    }
    pthread_mutex_unlock(&mutex);
    if (!known) {
        constexpr char kSaid[] = "failing-threads: joined a thread that was never started\n";
        (void)!write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
        std::abort();
    }
    return real(thread, result);
}
