#pragma once

struct SDL_Window;

// Whether the session switched its window into relative mouse mode (the
// right-drag orbit), and which window that was.
struct RelativeMouse {
    SDL_Window* window = nullptr;
    bool on = false;
};

// What a session puts back on every way out, an exception included: the
// looping footstep sound stops, and relative mouse mode goes off when the
// session switched it on.
void leave_session_scope(RelativeMouse& mouse);

// Runs `leave_session_scope` when it goes out of scope.
class SessionScopeGuard {
  public:
    explicit SessionScopeGuard(RelativeMouse& mouse) : mouse_(mouse) {}
    ~SessionScopeGuard() { leave_session_scope(mouse_); }
    SessionScopeGuard(const SessionScopeGuard&) = delete;
    SessionScopeGuard& operator=(const SessionScopeGuard&) = delete;

  private:
    RelativeMouse& mouse_;
};
