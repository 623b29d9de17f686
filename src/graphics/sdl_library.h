#pragma once

#include <SDL.h>

namespace qel::graphics {

// The SDL functions the window uses, in the order they are looked up.
#define QEL_SDL_FUNCTIONS(X)                                                                                     \
    X(SDL_GetNumVideoDrivers)                                                                                    \
    X(SDL_GetVideoDriver)                                                                                        \
    X(SDL_SetHint)                                                                                               \
    X(SDL_InitSubSystem)                                                                                         \
    X(SDL_QuitSubSystem)                                                                                         \
    X(SDL_GetDisplayUsableBounds)                                                                                \
    X(SDL_CreateWindow)                                                                                          \
    X(SDL_DestroyWindow)                                                                                         \
    X(SDL_StopTextInput)                                                                                         \
    X(SDL_GetWindowSurface)                                                                                      \
    X(SDL_UpdateWindowSurface)                                                                                   \
    X(SDL_UpdateWindowSurfaceRects)                                                                              \
    X(SDL_MapRGB)                                                                                                \
    X(SDL_FillRect)                                                                                              \
    X(SDL_GetWindowFlags)                                                                                        \
    X(SDL_SetWindowFullscreen)                                                                                   \
    X(SDL_PollEvent)

// SDL, loaded when a graphics run opens its window rather than at every
// start: the terminal displays never pay for loading it and the many
// libraries it brings (about 11 ms of a start that otherwise takes 2).
struct SdlLibrary {
#define QEL_SDL_POINTER(name) decltype(&::name) name = nullptr;
    QEL_SDL_FUNCTIONS(QEL_SDL_POINTER)
#undef QEL_SDL_POINTER

    // The library, loaded once; null when it is not installed or lacks a
    // function.
    static const SdlLibrary* load();
};

}  // namespace qel::graphics
