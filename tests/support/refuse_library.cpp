// Preloaded into a run of the built program (LD_PRELOAD): dlopen() of the
// library named by QEL_REFUSED_LIBRARY fails, as on a system where it is not
// installed, and each refusal is noted in the file named by QEL_REFUSED_LOG
// as a line "NAME from CALLER" (the file of the code that called), so that a
// test can see whose call was refused; every other name goes on to the real
// dlopen.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" void* dlopen(const char* file, int mode) noexcept {
    void* const caller = __builtin_return_address(0);
    using Open = void* (*)(const char*, int);
    static const Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "dlopen"));
    const char* refused = std::getenv("QEL_REFUSED_LIBRARY");
    if (file == nullptr || refused == nullptr || std::strcmp(file, refused) != 0) {
        return real(file, mode);
    }
    if (const char* log = std::getenv("QEL_REFUSED_LOG")) {
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            Dl_info info{};
            const char* from = ::dladdr(caller, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "?";
            for (const char* piece : {file, " from ", from, "\n"}) {
                [[maybe_unused]] const ssize_t n = ::write(fd, piece, std::strlen(piece));
            }
            ::close(fd);
        }
    }
    return nullptr;
}
