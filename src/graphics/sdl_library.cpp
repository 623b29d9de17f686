#include "graphics/sdl_library.h"

#include <dlfcn.h>

namespace qel::graphics {

namespace {

const SdlLibrary* open_library() {
    void* handle = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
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

}  // namespace

const SdlLibrary* SdlLibrary::load() {
    static const SdlLibrary* const library = open_library();
    return library;
}

}  // namespace qel::graphics
