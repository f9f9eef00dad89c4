/*
 * Tests how key input is translated from the player's bindings in g_launcher_settings back to each
 * action's default key. remap_key_event rewrites only an event's keycode, and
 * mapped_keyboard_state turns a raw scancode-indexed state array into one indexed by default
 * scancodes. poll_mapped_event takes events from SDL's queue and remaps the key events among them.
 * Bindings are indexed by position in key_actions, which gives each action's default scancode and
 * keycode. All three functions read the process-wide record, so the fixture puts the defaults back
 * after each test.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <set>

#include "settings/key_mapping.hpp"
#include "settings/launcher_settings.hpp"

namespace {

// Every test starts and ends with the default bindings, since the mapping
// reads the process-wide record.
class KeyMapping : public ::testing::Test {
  protected:
    // Without this reset, one test's rebinding would carry into the tests that follow, which
    // assume the default table.
    void TearDown() override { g_launcher_settings = default_launcher_settings(); }

    // Every event carries left shift and repeat 1, so the tests can check that remapping leaves
    // all fields but the keycode as they were.
    static SDL_Event key_event(Uint32 type, int scancode, SDL_Keycode sym) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        event.key.keysym.sym = sym;
        event.key.keysym.mod = KMOD_LSHIFT;
        event.key.repeat = 1;
        return event;
    }
};

// Default scancodes must all differ: the set keeps one of each, so its size must equal the
// table's. Each stored keycode must be what SDL's default keymap gives for that scancode, and the
// first and last labels pin the table's order.
TEST_F(KeyMapping, ActionTableIsConsistent) {
    // SDL knows its keymap only once video is up (the dummy driver will do).
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::set<std::int32_t> scancodes;
    for (const KeyAction& action : key_actions) {
        scancodes.insert(action.scancode);
        // The keycode is SDL's own for the default key.
        EXPECT_EQ(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(action.scancode)), action.keycode)
            << action.label;
    }
    EXPECT_EQ(scancodes.size(), key_actions.size());
    EXPECT_EQ(key_actions.front().label, "Up / forward");
    EXPECT_EQ(key_actions.back().label, "Party / inventory");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(KeyMapping, DefaultBindingsKeepDefaultKeysAndZeroOthers) {
    struct Case {
        int scancode;
        SDL_Keycode expected;
    };
    // F1 and the 1 key have no action by default, so they come out as keycode 0; bound keys get
    // their action's default keycode.
    const Case cases[] = {
        {SDL_SCANCODE_UP, SDLK_UP}, {SDL_SCANCODE_RETURN, SDLK_RETURN},
        {SDL_SCANCODE_M, SDLK_m},   {SDL_SCANCODE_F1, 0},
        {SDL_SCANCODE_1, 0},        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT},
    };
    for (const Case& c : cases) {
        // 12345 is a keycode no case expects, so each check shows that the incoming keycode is
        // replaced, never kept.
        SDL_Event event = key_event(SDL_KEYDOWN, c.scancode, 12345);
        remap_key_event(event);
        EXPECT_EQ(event.key.keysym.sym, c.expected) << c.scancode;
        EXPECT_EQ(event.key.keysym.scancode, c.scancode);
        EXPECT_EQ(event.key.keysym.mod, KMOD_LSHIFT);
        EXPECT_EQ(event.key.repeat, 1);
    }
}

// Action 0 is put on W and action 23 on Up, trading their default keys; both key downs and key ups
// are checked, so a release matches its press.
TEST_F(KeyMapping, SwappedBindingsSwapKeycodesAndStateSlots) {
    g_launcher_settings.key_bindings[0] = SDL_SCANCODE_W;    // "Up / forward"
    g_launcher_settings.key_bindings[23] = SDL_SCANCODE_UP;  // "Forward / up (alternate)"

    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event w = key_event(type, SDL_SCANCODE_W, SDLK_w);
        remap_key_event(w);
        EXPECT_EQ(w.key.keysym.sym, SDLK_UP);
        SDL_Event up = key_event(type, SDL_SCANCODE_UP, SDLK_UP);
        remap_key_event(up);
        EXPECT_EQ(up.key.keysym.sym, SDLK_w);
    }

    // The state is indexed by scancode. W's press shows up in Up's slot, the default key of action
    // 0, while W's own slot stays clear because action 23 now sits on the unpressed Up key.
    std::array<std::uint8_t, 512> state{};
    state[SDL_SCANCODE_W] = 1;
    KeyboardState mapped;
    mapped_keyboard_state(state, mapped);
    EXPECT_EQ(mapped[SDL_SCANCODE_UP], 1);
    EXPECT_EQ(mapped[SDL_SCANCODE_W], 0);
}

// Moving action 4 to keypad Enter leaves Return bound to nothing, so a Return press gets keycode
// 0.
TEST_F(KeyMapping, UnboundKeyReadsAsReleasedAndHasNoKeycode) {
    g_launcher_settings.key_bindings[4] = SDL_SCANCODE_KP_ENTER;  // Confirm moved off Return
    SDL_Event event = key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN);
    remap_key_event(event);
    EXPECT_EQ(event.key.keysym.sym, 0);

    std::array<std::uint8_t, 512> state{};
    state[SDL_SCANCODE_RETURN] = 1;
    state[SDL_SCANCODE_F1] = 1;
    KeyboardState mapped;
    mapped_keyboard_state(state, mapped);
    // Neither the unbound Return nor F1 appears in any slot of the mapped state.
    for (std::size_t i = 0; i < mapped.size(); ++i) EXPECT_EQ(mapped[i], 0) << i;

    // Pressing keypad Enter now lights Return's slot, the default key of action 4.
    state[SDL_SCANCODE_KP_ENTER] = 1;
    mapped_keyboard_state(state, mapped);
    EXPECT_EQ(mapped[SDL_SCANCODE_RETURN], 1);
}

TEST_F(KeyMapping, PollRemapsQueuedKeysAndPassesOtherEvents) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Events left over from earlier work are dropped, so the first poll sees the pushed key.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    g_launcher_settings.key_bindings[5] = SDL_SCANCODE_Q;  // Cancel on Q
    g_launcher_settings.key_bindings[9] = SDL_SCANCODE_ESCAPE;

    SDL_Event key = key_event(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q);
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    user.user.code = 7;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    ASSERT_EQ(SDL_PushEvent(&user), 1);

    SDL_Event out{};
    // The Q press comes out first, carrying Escape's keycode, the default key of action 5. The
    // user event follows unchanged, and an empty queue gives false.
    ASSERT_TRUE(poll_mapped_event(out));
    EXPECT_EQ(out.type, SDL_KEYDOWN);
    EXPECT_EQ(out.key.keysym.sym, SDLK_ESCAPE);
    ASSERT_TRUE(poll_mapped_event(out));
    EXPECT_EQ(out.type, SDL_USEREVENT);
    EXPECT_EQ(out.user.code, 7);
    EXPECT_FALSE(poll_mapped_event(out));
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
