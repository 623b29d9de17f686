#pragma once

#include <SDL.h>
#include <SDL_syswm.h>  // with Xlib
#include <xcb/xcb.h>

namespace qel::graphics {

// The SDL functions the window uses, in the order they are looked up.
#define QEL_SDL_FUNCTIONS(X)                                                                                     \
    X(SDL_GetNumVideoDrivers)                                                                                    \
    X(SDL_GetVideoDriver)                                                                                        \
    X(SDL_GetError)                                                                                              \
    X(SDL_SetHint)                                                                                               \
    X(SDL_InitSubSystem)                                                                                         \
    X(SDL_GetCurrentVideoDriver)                                                                                 \
    X(SDL_QuitSubSystem)                                                                                         \
    X(SDL_GetDisplayUsableBounds)                                                                                \
    X(SDL_CreateWindow)                                                                                          \
    X(SDL_DestroyWindow)                                                                                         \
    X(SDL_GetWindowSize)                                                                                         \
    X(SDL_GetWindowWMInfo)                                                                                       \
    X(SDL_StopTextInput)                                                                                         \
    X(SDL_GetWindowSurface)                                                                                      \
    X(SDL_UpdateWindowSurface)                                                                                   \
    X(SDL_UpdateWindowSurfaceRects)                                                                              \
    X(SDL_LockSurface)                                                                                           \
    X(SDL_UnlockSurface)                                                                                         \
    X(SDL_MapRGB)                                                                                                \
    X(SDL_FillRect)                                                                                              \
    X(SDL_CreateRenderer)                                                                                        \
    X(SDL_DestroyRenderer)                                                                                       \
    X(SDL_GetRendererOutputSize)                                                                                 \
    X(SDL_CreateTexture)                                                                                         \
    X(SDL_DestroyTexture)                                                                                        \
    X(SDL_UpdateTexture)                                                                                         \
    X(SDL_RenderCopy)                                                                                            \
    X(SDL_RenderPresent)                                                                                         \
    X(SDL_GetWindowFlags)                                                                                        \
    X(SDL_SetWindowFullscreen)                                                                                   \
    X(SDL_EventState)                                                                                            \
    X(SDL_HasEvents)                                                                                             \
    X(SDL_WaitEventTimeout)                                                                                      \
    X(SDL_PollEvent)

// SDL, loaded when a graphics run opens its window rather than at every
// start: the terminal displays never pay for loading it and the many
// libraries it brings (about 11 ms of a start that otherwise takes 2).
struct SdlLibrary {
#define QEL_SDL_POINTER(name) decltype(&::name) name = nullptr;
    QEL_SDL_FUNCTIONS(QEL_SDL_POINTER)
#undef QEL_SDL_POINTER

    // The library, loaded once; null when it is not installed, lacks a
    // function or could not be mapped.
    static const SdlLibrary* load();
    // True when the library is there but the process had too little memory
    // to map it.
    static bool lacked_memory();
};

// The Xlib functions the window uses where SDL draws on an X display: the
// handlers that turn a lost display into a status of our own, and the
// colours of a screen whose pixels are indices into a colour map.
#define QEL_X11_FUNCTIONS(X)                                                                                     \
    X(XSetErrorHandler)                                                                                          \
    X(XSetIOErrorHandler)                                                                                        \
    X(XSync)                                                                                                     \
    X(XGetWindowAttributes)                                                                                      \
    X(XDefaultVisualOfScreen)                                                                                    \
    X(XDefaultDepthOfScreen)                                                                                     \
    X(XDefaultColormapOfScreen)                                                                                  \
    X(XSetWindowColormap)                                                                                        \
    X(XAllocColor)                                                                                               \
    X(XQueryColors)                                                                                              \
    X(XCreateGC)                                                                                                 \
    X(XFreeGC)                                                                                                   \
    X(XCreateImage)                                                                                              \
    X(XPutImage)                                                                                                 \
    X(XEventsQueued)                                                                                             \
    X(XFlush)                                                                                                    \
    X(XGContextFromGC)

struct X11Library {
#define QEL_X11_POINTER(name) decltype(&::name) name = nullptr;
    QEL_X11_FUNCTIONS(QEL_X11_POINTER)
#undef QEL_X11_POINTER
    // Only in Xlib 1.7 and later; null before.
    decltype(&::XSetIOErrorExitHandler) XSetIOErrorExitHandler = nullptr;

    // The display connection under Xlib, for sending a picture without
    // reading anything back (Xlib's flush reads the connection too). Null
    // where libX11-xcb is not installed.
    xcb_connection_t* (*XGetXCBConnection)(Display*) = nullptr;
#define QEL_XCB_FUNCTIONS(X)                                                                                     \
    X(xcb_put_image)                                                                                             \
    X(xcb_flush)                                                                                                 \
    X(xcb_get_maximum_request_length)                                                                            \
    X(xcb_get_setup)                                                                                             \
    X(xcb_setup_pixmap_formats)                                                                                  \
    X(xcb_setup_pixmap_formats_length)
#define QEL_XCB_POINTER(name) decltype(&::name) name = nullptr;
    QEL_XCB_FUNCTIONS(QEL_XCB_POINTER)
#undef QEL_XCB_POINTER

    // The Xlib that SDL's X11 backend has loaded; null when none is loaded
    // or it lacks a function.
    static const X11Library* load();
};

}  // namespace qel::graphics
