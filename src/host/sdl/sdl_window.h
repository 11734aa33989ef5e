// The window of a real-time run (SDL2): shows the monitor's pictures scaled
// to 4:3 on the graphics card, takes Escape and window-close as switching
// the PC off, and F11 or Alt+Enter as toggling fullscreen. No key reaches
// the show. Pictures arrive from the machine's thread (show() only copies
// them into a queue, never waiting on the display); everything else runs on
// the thread that opened the window.
//
// Sharp scaling draws the picture with nearest-neighbour into an
// intermediate texture at the next whole multiple of its size and scales that
// down linearly to the window: every source pixel gets the same size within
// one output pixel, with no blur beyond it. --smooth scales linearly at once.
#pragma once

#include <SDL.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/options.h"
#include "pc/host_hooks.h"

namespace sg::host {

class SdlWindow : public pc::Monitor {
public:
    SdlWindow() = default;
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Opens the window (SDL's video must be initialised). Returns an empty
    // string on success, else the reason.
    std::string open(const Options& options);

    // Keeps a copy of the picture until present() shows or passes it. Any
    // thread; the oldest waiting picture is dropped when too many wait.
    void show(const pc::Picture& picture) override;

    // Shows the newest picture whose time is at or before t (dropping older
    // ones); does nothing when there is none new. Returns whether it drew.
    bool present_through(uint64_t t_pit_clocks);
    // Shows the newest picture there is.
    void present_newest();

    // Handles pending events; returns false when the PC is to be switched
    // off (Escape, the window closed). `any_key` is set when another key was
    // pressed.
    bool poll_events(bool* any_key = nullptr);

    // After the program's end: keeps the last picture on screen until a key
    // is pressed or the window is closed.
    void hold();

private:
    void upload(const pc::Picture& picture);
    void draw();
    void toggle_fullscreen();
    bool handle(const SDL_Event& e, bool* any_key);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;       // the picture at its own size
    SDL_Texture* intermediate_ = nullptr;  // the whole-multiple enlargement
    int texture_w_ = 0, texture_h_ = 0;
    int inter_w_ = 0, inter_h_ = 0;
    double fill_height_ = 1.0;
    bool have_picture_ = false;
    bool smooth_ = false;
    bool fullscreen_ = false;

    std::unique_ptr<pc::Picture> shown_;  // the picture on screen
    std::mutex queue_mutex_;              // for queue_ and spare_
    std::deque<std::unique_ptr<pc::Picture>> queue_;
    std::vector<std::unique_ptr<pc::Picture>> spare_;
};

// The window's size for --scale: `scale` x 320x240, or the largest 4:3 size
// that fits `usable_w` x `usable_h` when that is smaller (at least 320x240
// scaled down to fit, never zero).
struct WindowSize {
    int w = 0, h = 0;
    bool operator==(const WindowSize&) const = default;
};
WindowSize fit_window(int scale, int usable_w, int usable_h);

}  // namespace sg::host
