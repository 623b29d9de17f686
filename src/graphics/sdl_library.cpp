#include "graphics/sdl_library.h"

#include <dlfcn.h>

#include <string_view>

namespace qel::graphics {

namespace {

bool map_failed_for_memory = false;

const SdlLibrary* open_library() {
    void* handle = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // A missing library (or one of its own) reads "cannot open shared
        // object file"; an address space too small to map it "failed to map
        // segment" or "cannot allocate memory".
        const char* error = ::dlerror();
        const std::string_view reason = error != nullptr ? error : "";
        map_failed_for_memory = reason.find("map segment") != std::string_view::npos ||
                                reason.find("allocate memory") != std::string_view::npos;
        return nullptr;
    }
    static SdlLibrary library;
    bool complete = true;
#define QEL_SDL_LOOKUP(name)                                                                \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name));        \
    complete = complete && library.name != nullptr;
    QEL_SDL_FUNCTIONS(QEL_SDL_LOOKUP)
#undef QEL_SDL_LOOKUP
    // The library stays loaded for the rest of the run: SDL keeps threads
    // and handlers of its own.
    return complete ? &library : nullptr;
}

const X11Library* open_x11() {
    // SDL loads Xlib for itself; ours is the same copy, never a second one.
    void* handle = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) {
        return nullptr;
    }
    static X11Library library;
    bool complete = true;
#define QEL_X11_LOOKUP(name)                                                                \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name));        \
    complete = complete && library.name != nullptr;
    QEL_X11_FUNCTIONS(QEL_X11_LOOKUP)
#undef QEL_X11_LOOKUP
    library.XSetIOErrorExitHandler =
        reinterpret_cast<decltype(library.XSetIOErrorExitHandler)>(::dlsym(handle, "XSetIOErrorExitHandler"));
    return complete ? &library : nullptr;
}

}  // namespace

const SdlLibrary* SdlLibrary::load() {
    static const SdlLibrary* const library = open_library();
    return library;
}

bool SdlLibrary::lacked_memory() {
    load();
    return map_failed_for_memory;
}

const X11Library* X11Library::load() {
    static const X11Library* const library = open_x11();
    return library;
}

}  // namespace qel::graphics
