#include "host/sdl/sdl_window.h"

#include <algorithm>

#include "host/outputs/picture_scaler.h"

namespace sg::host {

namespace {
constexpr int BASE_WIDTH = 320;   // --scale 1
constexpr int BASE_HEIGHT = 240;
constexpr size_t MAX_QUEUED_PICTURES = 32;  // 0.45 s at 70 Hz, far above the sound's latency
constexpr int MAX_INTERMEDIATE = 8192;
}  // namespace

SdlWindow::~SdlWindow() {
    if (intermediate_) SDL_DestroyTexture(intermediate_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

WindowSize fit_window(int scale, int usable_w, int usable_h) {
    WindowSize size{BASE_WIDTH * scale, BASE_HEIGHT * scale};
    if (usable_w <= 0 || usable_h <= 0) return size;  // nothing known of the display
    if (size.w <= usable_w && size.h <= usable_h) return size;
    // The largest 4:3 size inside the usable area.
    size.w = std::min(usable_w, usable_h * 4 / 3);
    size.w -= size.w % 4;
    size.h = size.w * 3 / 4;
    if (size.w <= 0) size = {4, 3};
    return size;
}

std::string SdlWindow::open(const Options& options) {
    smooth_ = options.smooth;
    fullscreen_ = options.fullscreen;
    // The window with its frame must fit the usable area of the display
    // (the desktop less panels): created hidden, measured, then shown.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {};
    WindowSize size = fit_window(options.scale, usable.w, usable.h);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Sandglass", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                               flags);
    if (!window_) return SDL_GetError();
    int top = 0, left = 0, bottom = 0, right = 0;
    if (usable.w > 0 && SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
        const WindowSize framed =
            fit_window(options.scale, usable.w - left - right, usable.h - top - bottom);
        if (!(framed == size)) {
            size = framed;
            SDL_SetWindowSize(window_, size.w, size.h);
        }
    }
    if (usable.w > 0 && size.w < BASE_WIDTH * options.scale)
        SDL_SetWindowPosition(window_, usable.x + left + (usable.w - left - right - size.w) / 2,
                              usable.y + top + (usable.h - top - bottom - size.h) / 2);
    SDL_ShowWindow(window_);
    // No vsync: presenting must never hold up the machine; the pacing
    // decides when a picture is due.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return SDL_GetError();
    if (fullscreen_) SDL_ShowCursor(SDL_DISABLE);
    // One black picture through the whole drawing path, so that textures
    // and the graphics driver's first-use work are done before the machine
    // runs and cannot hold up its first moments.
    pc::Picture black;
    black.width = 320;
    black.height = 200;
    black.pixels.assign(320 * 200, 0);
    upload(black);
    draw();
    return {};
}

void SdlWindow::show(const pc::Picture& picture) {
    std::lock_guard lock(queue_mutex_);
    std::unique_ptr<pc::Picture> copy;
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
    copy->pixels.assign(picture.pixels.begin(), picture.pixels.end());
    queue_.push_back(std::move(copy));
}

bool SdlWindow::present_through(uint64_t t) {
    std::unique_ptr<pc::Picture> newest;
    {
        std::lock_guard lock(queue_mutex_);
        while (!queue_.empty() && queue_.front()->time_pit_clocks <= t) {
            if (newest) spare_.push_back(std::move(newest));
            newest = std::move(queue_.front());
            queue_.pop_front();
        }
    }
    if (!newest) return false;
    // The VGA sends a picture at every retrace, mostly the same as the one
    // on screen; only a changed one costs an upload and a draw.
    if (shown_ && shown_->width == newest->width && shown_->height == newest->height &&
        shown_->fill_height == newest->fill_height && shown_->pixels == newest->pixels) {
        std::lock_guard lock(queue_mutex_);
        spare_.push_back(std::move(newest));
        return false;
    }
    upload(*newest);
    if (shown_) {
        std::lock_guard lock(queue_mutex_);
        spare_.push_back(std::move(shown_));
    }
    shown_ = std::move(newest);
    draw();
    return true;
}

void SdlWindow::present_newest() { present_through(UINT64_MAX); }

void SdlWindow::upload(const pc::Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < size_t(picture.width) * size_t(picture.height))
        return;
    if (!texture_ || texture_w_ != picture.width || texture_h_ != picture.height) {
        if (texture_) SDL_DestroyTexture(texture_);
        // RGB888 is SDL's 32-bit 0x00RRGGBB, the picture's own format.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     picture.width, picture.height);
        if (!texture_) return;
        texture_w_ = picture.width;
        texture_h_ = picture.height;
    }
    SDL_UpdateTexture(texture_, nullptr, picture.pixels.data(), picture.width * 4);
    fill_height_ = picture.fill_height;
    have_picture_ = true;
}

void SdlWindow::draw() {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    if (have_picture_ && texture_ && ow > 0 && oh > 0) {
        const Rect r = picture_rect(ow, oh, fill_height_);
        const SDL_Rect dst{r.x, r.y, r.w, r.h};
        const int kx = std::max(1, (r.w + texture_w_ - 1) / texture_w_);
        const int ky = std::max(1, (r.h + texture_h_ - 1) / texture_h_);
        const bool exact = r.w % texture_w_ == 0 && r.h % texture_h_ == 0;
        const bool two_step = !smooth_ && !exact && (kx > 1 || ky > 1) &&
                              SDL_RenderTargetSupported(renderer_) &&
                              texture_w_ * kx <= MAX_INTERMEDIATE &&
                              texture_h_ * ky <= MAX_INTERMEDIATE;
        if (two_step) {
            const int iw = texture_w_ * kx, ih = texture_h_ * ky;
            if (!intermediate_ || inter_w_ != iw || inter_h_ != ih) {
                if (intermediate_) SDL_DestroyTexture(intermediate_);
                intermediate_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                                  SDL_TEXTUREACCESS_TARGET, iw, ih);
                inter_w_ = iw;
                inter_h_ = ih;
            }
        }
        if (two_step && intermediate_) {
            SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
            SDL_SetRenderTarget(renderer_, intermediate_);
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_SetTextureScaleMode(intermediate_, SDL_ScaleModeLinear);
            SDL_RenderCopy(renderer_, intermediate_, nullptr, &dst);
        } else {
            // Sharp without render targets: nearest when enlarging; a
            // reduction is always linear, so that no row is dropped outright.
            const bool linear = smooth_ || (!exact && kx == 1 && ky == 1);
            SDL_SetTextureScaleMode(texture_, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
            SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        }
    }
    SDL_RenderPresent(renderer_);
}

void SdlWindow::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    draw();
}

bool SdlWindow::handle(const SDL_Event& e, bool* any_key) {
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
        if (key == SDLK_ESCAPE) return false;
        if (e.key.repeat) return true;
        if (key == SDLK_F11 ||
            ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT))) {
            toggle_fullscreen();
            return true;
        }
        const bool modifier = key == SDLK_LALT || key == SDLK_RALT || key == SDLK_LSHIFT ||
                              key == SDLK_RSHIFT || key == SDLK_LCTRL || key == SDLK_RCTRL ||
                              key == SDLK_LGUI || key == SDLK_RGUI || key == SDLK_MODE;
        if (!modifier && any_key) *any_key = true;
        return true;
    }
    default:
        return true;
    }
}

bool SdlWindow::poll_events(bool* any_key) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (!handle(e, any_key)) return false;
    return true;
}

void SdlWindow::hold() {
    present_newest();
    for (;;) {
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 250)) continue;
        bool any_key = false;
        if (!handle(e, &any_key) || any_key) return;
    }
}

}  // namespace sg::host
