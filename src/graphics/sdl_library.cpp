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

// The connection under Xlib: libxcb, which Xlib has loaded, and the small
// libX11-xcb that hands it out. Without either, the pointers stay null.
void load_xcb(X11Library& library) {
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    void* xlib_xcb = xcb != nullptr ? ::dlopen("libX11-xcb.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (xlib_xcb == nullptr) {
        return;
    }
    bool complete = true;
#define QEL_XCB_LOOKUP(name)                                                               \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(xcb, #name));           \
    complete = complete && library.name != nullptr;
    QEL_XCB_FUNCTIONS(QEL_XCB_LOOKUP)
#undef QEL_XCB_LOOKUP
    if (complete) {
        library.XGetXCBConnection =
            reinterpret_cast<decltype(library.XGetXCBConnection)>(::dlsym(xlib_xcb, "XGetXCBConnection"));
    }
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
    if (complete) {
        load_xcb(library);
    }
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
