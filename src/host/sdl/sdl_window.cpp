/*
 * Pictures flow from show(), which copies them into a queue under a lock, through
 * present_through(), which moves the newest one due into shown_, to draw(), which scales it and
 * lays the caption and part list on top. upload() only marks the cached textures stale; each is
 * refilled from shown_ when a drawing route needs it. Events come in through poll_events() and
 * handle(), which update the overlay or fullscreen state, redraw, and pass player keys back to the
 * caller. open() must have succeeded before anything is drawn or handled, since the rest uses its
 * window and renderer.
 */
#include "host/sdl/sdl_window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/outputs/picture_scaler.h"
#include "host/outputs/png_writer.h"

namespace sg::host {

namespace {
constexpr int BASE_WIDTH = 320;   // --scale 1
constexpr int BASE_HEIGHT = 240;
constexpr size_t MAX_QUEUED_PICTURES = 32;  // 0.45 s at 70 Hz, far above the sound's latency
constexpr int MAX_ENLARGED = 8192;

// Whether the renderer draws through OpenGL on one of Mesa's software
// rasterisers (its context is current once the renderer is made).
bool on_software_opengl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    // Only the first six letters are compared, so SDL's "opengles" and "opengles2" renderers count
    // as OpenGL too.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
    // The function is fetched through SDL, so the program itself need not link against OpenGL; a
    // null pointer ends in the answer false.
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get_string ? get_string(GL_RENDERER_NAME) : nullptr;
    if (!name) return false;
    const std::string text(reinterpret_cast<const char*>(name));
    // Searched for inside the text rather than compared whole, because drivers add details such as
    // versions after the name.
    for (const char* rasteriser : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (text.find(rasteriser) != std::string::npos) return true;
    return false;
}
}  // namespace

// The order matters: textures belong to the renderer and the renderer to the window, so each goes
// before its owner. The null checks cover a window that was never opened or whose open() stopped
// halfway.
SdlWindow::~SdlWindow() {
    if (menu_texture_) SDL_DestroyTexture(menu_texture_);
    if (caption_texture_) SDL_DestroyTexture(caption_texture_);
    if (window_sized_) SDL_DestroyTexture(window_sized_);
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

// An area of zero or less means the display's size is unknown, and the full size is then returned.
// Otherwise a size that does not fit is replaced as a whole, keeping 4:3. For example scale 3
// (960x720) in 1000x700 gives a width of min(1000, 933) = 933, cut to 932, and a height of 699.
WindowSize fit_window(int scale, int usable_w, int usable_h) {
    WindowSize size{BASE_WIDTH * scale, BASE_HEIGHT * scale};
    if (usable_w <= 0 || usable_h <= 0) return size;  // nothing known of the display
    if (size.w <= usable_w && size.h <= usable_h) return size;
    // The largest 4:3 size inside the usable area.
    size.w = std::min(usable_w, usable_h * 4 / 3);
    // With the width a multiple of 4, the height of three quarters is a whole number and the shape
    // stays exactly 4:3.
    size.w -= size.w % 4;
    size.h = size.w * 3 / 4;
    // An area less than 4 wide has been rounded down to zero by now; SDL still needs a window with
    // some size.
    if (size.w <= 0) size = {4, 3};
    return size;
}

// Asks fit_window() whether 1280x960 survives unshrunk. In 1920x1040 it does, giving 4; in
// 1366x728 the width comes back as 968, giving 3.
int default_scale(int usable_w, int usable_h) {
    constexpr int WHOLE_FOR_BOTH = 4;
    if (usable_w <= 0 || usable_h <= 0) return 3;  // nothing known of the display
    const WindowSize big = fit_window(WHOLE_FOR_BOTH, usable_w, usable_h);
    return big.w == BASE_WIDTH * WHOLE_FOR_BOTH ? WHOLE_FOR_BOTH : 3;
}

std::string SdlWindow::open(const Options& options) {
    smooth_ = options.smooth;
    fullscreen_ = options.fullscreen;
    // The window with its frame must fit the usable area of the display
    // (the desktop less panels): created hidden, measured, then shown.
    SDL_Rect usable{};
    // A zeroed rectangle stands for "unknown" in the rest of open(): no fitting to the display and
    // no moving of the window.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {};
    int scale = options.scale;
    int top = 0, left = 0, bottom = 0, right = 0;
    // A first guess, made without the frame, whose thickness can be asked for only once the window
    // exists. A scale of 0 means none was given, and 3 is tried until default_scale() can decide.
    WindowSize size = fit_window(scale ? scale : 3, usable.w, usable.h);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Sandglass", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                               flags);
    if (!window_) return SDL_GetError();
    // Some systems cannot tell the frame's size; the window is then fitted as if it had none.
    if (usable.w <= 0 || SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    const int inside_w = usable.w > 0 ? usable.w - left - right : 0;
    const int inside_h = usable.h > 0 ? usable.h - top - bottom : 0;
    if (!scale) scale = default_scale(inside_w, inside_h);
    // Kept to tell later whether the size changed after creation, which would leave the window off
    // centre.
    const WindowSize created = size;
    if (const WindowSize framed = fit_window(scale, inside_w, inside_h); !(framed == size)) {
        size = framed;
        SDL_SetWindowSize(window_, size.w, size.h);
    }
    // A window made smaller to fit, or resized from the first guess, is
    // centred in the usable area again.
    if (usable.w > 0 && (size.w < BASE_WIDTH * scale || !(size == created)))
        SDL_SetWindowPosition(window_, usable.x + left + (usable.w - left - right - size.w) / 2,
                              usable.y + top + (usable.h - top - bottom - size.h) / 2);
    SDL_ShowWindow(window_);
    // No vsync: presenting must never hold up the machine; the pacing
    // decides when a picture is due.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    // Must come after the renderer is made, as the check asks the OpenGL context that comes with
    // it.
    if (renderer_ && on_software_opengl(renderer_)) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        // Else SDL's software renderer would show its frames through the
        // same OpenGL.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // Reached both when no accelerated renderer could be made and when the one made was rejected
    // above.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return SDL_GetError();
    SDL_RendererInfo info{};
    // Decides the route draw() takes from here on: scaling on the processor, or by the renderer.
    scale_on_cpu_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    if (fullscreen_) SDL_ShowCursor(SDL_DISABLE);
    // One black picture through the whole drawing path, so that textures
    // and the graphics driver's first-use work are done before the machine
    // runs and cannot hold up its first moments.
    shown_ = std::make_unique<pc::Picture>();
    shown_->width = 320;
    shown_->height = 200;
    shown_->pixels.assign(320 * 200, 0);
    // shown_ is filled before this because draw() reads the pixels from it, not from the argument
    // of upload().
    upload(*shown_);
    draw();
    // With shown_ empty, the machine's first whole picture is drawn even if it is black too, since
    // there is nothing to find it equal to. have_picture_ must be cleared along with it: draw()
    // reads *shown_ whenever that flag is set.
    shown_.reset();  // black, but no picture of the machine's yet
    have_picture_ = false;
    return {};
}

// Buffers go round between queue_, shown_ and spare_, so that a steady run seldom allocates. The
// copy is made under the lock, which the window's thread holds only for short moves of pointers.
void SdlWindow::show(const pc::Picture& picture) {
    std::lock_guard lock(queue_mutex_);
    std::unique_ptr<pc::Picture> copy;
    // A full queue gives up its oldest picture, whose buffer is overwritten with the new one. The
    // queue thus stays at 32 even if nobody presents.
    if (queue_.size() >= MAX_QUEUED_PICTURES) {
        copy = std::move(queue_.front());
        queue_.pop_front();
    } else if (!spare_.empty()) {
        copy = std::move(spare_.back());
        spare_.pop_back();
    } else {
        copy = std::make_unique<pc::Picture>();
    }
    copy->width = picture.width;
    copy->height = picture.height;
    copy->fill_height = picture.fill_height;
    copy->refresh_hz = picture.refresh_hz;
    copy->time_pit_clocks = picture.time_pit_clocks;
    // assign() keeps the memory a reused buffer already has when the new picture fits into it.
    copy->pixels.assign(picture.pixels.begin(), picture.pixels.end());
    queue_.push_back(std::move(copy));
}

// Takes every picture due by t and keeps only the last. With times 10, 20 and 30 waiting and t =
// 25, picture 10 goes to spare_, 20 is shown and 30 stays. The loop stops at the first later
// picture, so it relies on the queue being in order of time.
bool SdlWindow::present_through(uint64_t t) {
    std::unique_ptr<pc::Picture> newest;
    {
        // Held for the queue alone; uploading and drawing happen after it is released, so a slow
        // display does not block show().
        std::lock_guard lock(queue_mutex_);
        while (!queue_.empty() && queue_.front()->time_pit_clocks <= t) {
            if (newest) spare_.push_back(std::move(newest));
            newest = std::move(queue_.front());
            queue_.pop_front();
        }
    }
    if (!newest) return false;
    // The VGA sends a picture at every retrace, mostly the same as the one
    // on screen; only a changed one costs an upload and a draw. One without
    // all its pixels leaves the screen as it is.
    const bool whole = newest->width > 0 && newest->height > 0 &&
                       newest->pixels.size() >= size_t(newest->width) * size_t(newest->height);
    if (!whole || (shown_ && shown_->width == newest->width && shown_->height == newest->height &&
                   shown_->fill_height == newest->fill_height && shown_->pixels == newest->pixels)) {
        std::lock_guard lock(queue_mutex_);
        spare_.push_back(std::move(newest));
        return false;
    }
    // Reads only the picture's size and fill height. The pixels are taken by draw(), which
    // therefore has to come after shown_ is replaced.
    upload(*newest);
    if (shown_) {
        std::lock_guard lock(queue_mutex_);
        spare_.push_back(std::move(shown_));
    }
    shown_ = std::move(newest);
    draw();
    return true;
}

// No time lies beyond the largest value, so the whole queue counts as due.
void SdlWindow::present_newest() { present_through(UINT64_MAX); }

// The picture is shown_ from now on; the textures are brought up to it in
// draw(), each only when it is drawn from.
void SdlWindow::upload(const pc::Picture& picture) {
    // A texture's size is fixed when it is made, so a change of video mode needs a new one.
    if (!texture_ || texture_w_ != picture.width || texture_h_ != picture.height) {
        if (texture_) SDL_DestroyTexture(texture_);
        // RGB888 is SDL's 32-bit 0x00RRGGBB, the picture's own format.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     picture.width, picture.height);
        if (!texture_) return;
        texture_w_ = picture.width;
        texture_h_ = picture.height;
    }
    // All three copies are out of date at once, but draw() refills just the one it uses.
    texture_stale_ = enlarged_stale_ = window_sized_stale_ = true;
    fill_height_ = picture.fill_height;
    have_picture_ = true;
}

// Returns false when the texture cannot be made or locked, and draw() then falls back to texture_.
// When nothing has changed, as on a redraw for the overlay, it returns true without touching a
// pixel.
bool SdlWindow::upload_enlarged(int kx, int ky) {
    const int w = texture_w_ * kx, h = texture_h_ * ky;
    if (!enlarged_ || enlarged_kx_ != kx || enlarged_ky_ != ky) {
        if (enlarged_) SDL_DestroyTexture(enlarged_);
        enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        enlarged_kx_ = kx;
        enlarged_ky_ = ky;
        // A new texture holds no picture yet, even if the old one was up to date.
        enlarged_stale_ = true;
    }
    if (!enlarged_) return false;
    if (!enlarged_stale_) return true;
    void* pixels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(enlarged_, nullptr, &pixels, &pitch_bytes) != 0) return false;
    // SDL gives the row length in bytes and may pad the rows, so the pitch is converted to pixels
    // rather than taken as the width.
    repeat_pixels(*shown_, kx, ky, static_cast<uint32_t*>(pixels), size_t(pitch_bytes) / sizeof(uint32_t));
    SDL_UnlockTexture(enlarged_);
    enlarged_stale_ = false;
    return true;
}

bool SdlWindow::upload_window_sized(int w, int h) {
    if (!window_sized_ || window_sized_w_ != w || window_sized_h_ != h) {
        if (window_sized_) SDL_DestroyTexture(window_sized_);
        window_sized_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        window_sized_w_ = w;
        window_sized_h_ = h;
        window_sized_stale_ = true;
        // The scaler is made for one output size and filter, so it is rebuilt with the texture and
        // reused for every picture until the window's size changes.
        scaler_ = std::make_unique<PictureScaler>(w, h, smooth_ ? ScaleFilter::smooth : ScaleFilter::sharp);
    }
    if (!window_sized_) return false;
    if (!window_sized_stale_) return true;
    void* pixels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(window_sized_, nullptr, &pixels, &pitch_bytes) != 0) return false;
    scaler_->to_rgb(*shown_, static_cast<uint32_t*>(pixels), size_t(pitch_bytes) / sizeof(uint32_t));
    SDL_UnlockTexture(window_sized_);
    // Cleared only after a successful fill; a failed lock leaves it set, and the next draw tries
    // again.
    window_sized_stale_ = false;
    return true;
}

// Draws the whole frame anew from shown_ and the overlay textures, so any change of state can
// simply call it. A software renderer copies one ready-made picture; if that cannot be prepared,
// the general route below is taken instead.
void SdlWindow::draw() {
    if (scale_on_cpu_) {
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        // The scaled picture has the black bars in it: a copy fills the window.
        if (have_picture_ && ow > 0 && oh > 0 && upload_window_sized(ow, oh)) {
            SDL_RenderCopy(renderer_, window_sized_, nullptr, nullptr);
            // Both routes draw the overlay last, just before presenting, so that it lies over the
            // picture.
            draw_overlay(ow, oh);
            SDL_RenderPresent(renderer_);
            return;
        }
    }

    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const Rect r = picture_rect(ow, oh, fill_height_);
    // A software rasteriser pays for every pixel: black only where the
    // picture leaves some.
    const bool covered = have_picture_ && texture_ && r == Rect{0, 0, ow, oh};
    // Skipping the clear is possible only when the picture's rectangle is the entire output, since
    // otherwise the bars would keep whatever the buffer held.
    if (!covered) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    if (have_picture_ && texture_ && ow > 0 && oh > 0) {
        const SDL_Rect dst{r.x, r.y, r.w, r.h};
        // Rounded up, so the enlargement is never smaller than the target. A 320x200 picture for
        // 960x720 gives 3 across and (720 + 199) / 200 = 4 down: it is enlarged to 960x800, then
        // reduced linearly to 720 rows.
        const int kx = std::max(1, (r.w + texture_w_ - 1) / texture_w_);
        const int ky = std::max(1, (r.h + texture_h_ - 1) / texture_h_);
        const bool exact = r.w % texture_w_ == 0 && r.h % texture_h_ == 0;
        // Needed only for sharp scaling to an uneven size with something to enlarge. The limit
        // bounds the texture: a 640-wide picture may go to 12 times (7680), but 13 times would be
        // 8320 and takes the other branch.
        const bool two_step = !smooth_ && !exact && (kx > 1 || ky > 1) &&
                              texture_w_ * kx <= MAX_ENLARGED && texture_h_ * ky <= MAX_ENLARGED;
        if (two_step && upload_enlarged(kx, ky)) {
            SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
            SDL_RenderCopy(renderer_, enlarged_, nullptr, &dst);
        } else {
            // Sharp at a whole multiple, or without room for the
            // enlargement: nearest when enlarging; a reduction is always
            // linear, so that no row is dropped outright.
            if (texture_stale_) {
                // The row length is the width times 4 bytes, as the pixels are packed without
                // gaps. This upload waits until texture_ is really drawn from, so the two-step
                // route never pays for it.
                SDL_UpdateTexture(texture_, nullptr, shown_->pixels.data(), texture_w_ * 4);
                texture_stale_ = false;
            }
            // A 640x480 picture shown at 500x375 has both factors at 1 and is not exact, so it is
            // a reduction and drawn linearly.
            const bool linear = smooth_ || (!exact && kx == 1 && ky == 1);
            SDL_SetTextureScaleMode(texture_, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
            SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        }
    }
    draw_overlay(ow, oh);
    SDL_RenderPresent(renderer_);
}

void SdlWindow::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

// Gives null for an empty band or on failure, which draw_overlay() takes as nothing to draw. The
// caller owns the texture.
SDL_Texture* SdlWindow::band_texture(SDL_Renderer* renderer, const TextBand& band) {
    if (band.argb.empty()) return nullptr;
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, band.w, band.h);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, band.argb.data(), band.w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
}

// An unchanged text returns at once, so this may be called often without costing a redraw.
void SdlWindow::set_caption(const std::string& text) {
    if (text == caption_) return;
    caption_ = text;
    if (caption_texture_) SDL_DestroyTexture(caption_texture_);
    caption_band_ = caption_.empty() ? TextBand{} : text_band({caption_}, -1);
    // Assigned even when null, so that the member does not go on pointing to the texture just
    // destroyed.
    caption_texture_ = band_texture(renderer_, caption_band_);
    draw();
}

// The current line counts only when the list was hidden; later changes to the lines keep the
// viewer's own choice. While the lines stay the same, a new current line has no effect.
void SdlWindow::set_part_menu(const std::vector<std::string>& lines, int current) {
    if (lines == menu_lines_) return;
    if (menu_lines_.empty()) menu_choice_ = std::max(current, 0);
    menu_lines_ = lines;
    // Keeps the choice inside the list: if it shrinks from 10 lines to 4, choice 9 becomes 3. An
    // empty list gives 0.
    menu_choice_ = std::clamp(menu_choice_, 0, std::max(int(menu_lines_.size()) - 1, 0));
    make_menu_texture();
    draw();
}

// The chosen line is part of the band's image, so every change of menu_choice_ needs this call and
// then a draw().
void SdlWindow::make_menu_texture() {
    if (menu_texture_) SDL_DestroyTexture(menu_texture_);
    menu_band_ = text_band(menu_lines_, menu_choice_);
    menu_texture_ = band_texture(renderer_, menu_band_);
}

void SdlWindow::draw_overlay(int out_w, int out_h) {
    // Kept in a member because handle() finds the clicked line from the same places, so clicks
    // match what was last drawn.
    overlay_ = place_overlay(out_w, out_h, caption_band_, menu_band_);
    if (caption_texture_) {
        const Rect& r = overlay_.caption;
        const SDL_Rect dst{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer_, caption_texture_, nullptr, &dst);
    }
    if (menu_texture_) {
        const Rect& r = overlay_.menu;
        const SDL_Rect dst{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer_, menu_texture_, nullptr, &dst);
    }
}

// The buffers move to spare_ for show() to use again; the picture on screen stays.
void SdlWindow::drop_waiting() {
    std::lock_guard lock(queue_mutex_);
    while (!queue_.empty()) {
        spare_.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
}

// Scales shown_ afresh instead of reading the window back, so neither the caption nor the part
// list gets into the file. Only the screen's size is used, not its position in the window.
std::string SdlWindow::save_screenshot(const std::string& path) {
    if (!shown_) return "no picture has been shown yet";
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const Rect screen = screen_rect(ow, oh);
    if (screen.w <= 0 || screen.h <= 0) return "the window has no size";
    std::vector<uint32_t> pixels;
    scale_picture(*shown_, screen.w, screen.h, smooth_ ? ScaleFilter::smooth : ScaleFilter::sharp, pixels);
    return write_png(path, screen.w, screen.h, pixels);
}

// Draws at once, as the picture on screen may not change for a while.
void SdlWindow::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    draw();
}

// Returns false only to end the run. Both pointers may be null, in which case the keys still act
// on the window but are not reported.
bool SdlWindow::handle(const SDL_Event& e, std::vector<PlayerKey>* keys, bool* any_key) {
    switch (e.type) {
    case SDL_QUIT:
        return false;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            draw();
        return true;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        draw();
        return true;
    case SDL_KEYDOWN: {
        const SDL_Keycode key = e.key.keysym.sym;
        // Tested before the player's keys, so Escape ends the run even while the part list is up.
        if (key == SDLK_ESCAPE) return false;
        const bool menu_shown = !menu_lines_.empty();
        // Alt+Enter gets past this point because player_key() gives none for any press with Alt;
        // the fullscreen test below then sees it.
        if (const PlayerKey k = player_key(key, e.key.keysym.mod, e.key.repeat != 0, menu_shown);
            k != PlayerKey::none) {
            if (k == PlayerKey::menu_up || k == PlayerKey::menu_down) {
                // The choice stops at either end of the list instead of wrapping round. The list
                // cannot be empty here, as these two keys exist only while it is shown.
                const int moved = std::clamp(menu_choice_ + (k == PlayerKey::menu_up ? -1 : 1), 0,
                                             int(menu_lines_.size()) - 1);
                if (moved != menu_choice_) {
                    menu_choice_ = moved;
                    make_menu_texture();
                    draw();
                }
            }
            if (keys) keys->push_back(k);
            return true;
        }
        // A held F11 must not flip fullscreen back and forth, and the repeats of a held key do not
        // count as new presses.
        if (e.key.repeat) return true;
        if (key == SDLK_F11 ||
            ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT))) {
            toggle_fullscreen();
            return true;
        }
        // Pressing Shift or Alt alone is usually the start of a combination, so it does not count
        // as another key.
        const bool modifier = key == SDLK_LALT || key == SDLK_RALT || key == SDLK_LSHIFT ||
                              key == SDLK_RSHIFT || key == SDLK_LCTRL || key == SDLK_RCTRL ||
                              key == SDLK_LGUI || key == SDLK_RGUI || key == SDLK_MODE;
        if (!modifier && any_key) *any_key = true;
        return true;
    }
    case SDL_MOUSEBUTTONDOWN: {
        if (e.button.button != SDL_BUTTON_LEFT || menu_lines_.empty()) return true;
        // Mouse positions are in the window's units, the overlay in the
        // renderer's pixels (more of them on a high-density display).
        int ww = 0, wh = 0, ow = 0, oh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        // Scaled in 64 bits so that the product cannot overflow. In a window 800 units wide drawn
        // with 1600 pixels, a click at 400 becomes 800.
        const int x = ww > 0 ? int(int64_t(e.button.x) * ow / ww) : e.button.x;
        const int y = wh > 0 ? int(int64_t(e.button.y) * oh / wh) : e.button.y;
        if (const auto line = menu_line_at(overlay_, int(menu_lines_.size()), x, y)) {
            if (*line != menu_choice_) {
                menu_choice_ = *line;
                make_menu_texture();
                draw();
            }
            // Reported even when the line was already chosen. The choice is updated first, so the
            // caller finds the clicked line in part_menu_choice().
            if (keys) keys->push_back(PlayerKey::choose_part);
        }
        return true;
    }
    default:
        return true;
    }
}

// Stops at the event that ends the run and leaves later ones in SDL's queue.
bool SdlWindow::poll_events(std::vector<PlayerKey>* keys, bool* any_key) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (!handle(e, keys, any_key)) return false;
    return true;
}

}  // namespace sg::host
