// The window of a real-time run (SDL2): shows the monitor's pictures scaled
// to 4:3 on the graphics card, takes Escape and window-close as switching
// the PC off, F11 or Alt+Enter as toggling fullscreen, and hands the
// player's keys (host/sdl/player_keys.h) to the run. No key reaches the
// show. A caption of the host's, and the part list under it, may be drawn
// over the picture, in the window only (host/sdl/part_menu.h); while the
// list is shown Up/Down move its chosen line, and Enter or a click on a
// line hands the run choose_part. Pictures arrive from the machine's thread (show() only copies
// them into a queue, never waiting on the display); everything else runs on
// the thread that opened the window.
//
// Sharp scaling enlarges the picture to the next whole multiple of its size
// by repeating pixels (on the processor, into a texture) and scales that
// down linearly to the window: every source pixel gets the same size within
// one output pixel, with no blur beyond it; the graphics card, often a
// software rasteriser, has one pass to draw. --smooth scales linearly at
// once. A picture equal to the one on screen is not drawn again. Where the
// only renderer is a software one (SDL's own, or OpenGL on one of Mesa's
// software rasterisers, which is then left for SDL's own as cheaper), the
// picture is scaled on the processor to the window's size, as files are
// scaled (box filter, or bilinear with --smooth), and copied as it is.
#pragma once

#include <SDL.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/outputs/picture_scaler.h"
#include "host/sdl/part_menu.h"
#include "host/sdl/player_keys.h"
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
    // off (Escape, the window closed). The player's keys pressed are added
    // to `keys`; `any_key` is set when another key was pressed.
    bool poll_events(std::vector<PlayerKey>* keys = nullptr, bool* any_key = nullptr);

    // Forgets the pictures waiting to be shown (the run goes on elsewhere).
    // Any thread.
    void drop_waiting();
    // The window's title.
    void set_title(const std::string& title);
    // One line drawn over the top left of the picture; empty hides it.
    void set_caption(const std::string& text);
    // The part list under the caption, one entry a line, `current` the
    // line of the part shown (-1 for none); empty hides it. When it comes
    // up, the chosen line is the current one.
    void set_part_menu(const std::vector<std::string>& lines, int current_line);
    // The line chosen in the part list (by Up/Down or the last click).
    int part_menu_choice() const { return menu_choice_; }
    // Saves the picture on screen at the size the window shows its 4:3
    // screen as PNG. Returns an empty string on success, else the reason.
    std::string save_screenshot(const std::string& path);


private:
    void upload(const pc::Picture& picture);
    bool upload_enlarged(int kx, int ky);
    bool upload_window_sized(int w, int h);
    void draw();
    void toggle_fullscreen();
    bool handle(const SDL_Event& e, std::vector<PlayerKey>* keys, bool* any_key);
    void draw_overlay(int out_w, int out_h);
    void make_menu_texture();
    static SDL_Texture* band_texture(SDL_Renderer* renderer, const TextBand& band);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;       // the picture at its own size
    SDL_Texture* enlarged_ = nullptr;      // the whole-multiple enlargement
    int texture_w_ = 0, texture_h_ = 0;
    int enlarged_kx_ = 0, enlarged_ky_ = 0;
    bool texture_stale_ = true;            // a new picture since each was made
    bool enlarged_stale_ = true;
    bool scale_on_cpu_ = false;            // a software renderer
    SDL_Texture* window_sized_ = nullptr;  // the picture scaled to the window
    int window_sized_w_ = 0, window_sized_h_ = 0;
    bool window_sized_stale_ = true;
    std::unique_ptr<PictureScaler> scaler_;
    double fill_height_ = 1.0;
    bool have_picture_ = false;
    bool smooth_ = false;
    bool fullscreen_ = false;
    std::string caption_;
    TextBand caption_band_;
    SDL_Texture* caption_texture_ = nullptr;
    std::vector<std::string> menu_lines_;
    int menu_choice_ = 0;
    TextBand menu_band_;
    SDL_Texture* menu_texture_ = nullptr;
    OverlayPlace overlay_;  // where the overlay was last drawn

    std::unique_ptr<pc::Picture> shown_;  // the picture on screen (none before the first), always whole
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
// The window's scale without --scale: 4 (1280x960, where both the 320- and
// the 640-wide modes are whole multiples) where that fits the usable area,
// else 3, fitted as fit_window fits it and drawn the sharp way.
int default_scale(int usable_w, int usable_h);

}  // namespace sg::host
