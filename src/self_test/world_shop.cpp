/*
 * The town shop's self-test, written as a table of numbered step rows that run_step_rows plays in
 * order. It walks into the shop, checks the stock and notes the money, the Repair Kit count, its
 * price and half its price. It then cancels a purchase, tries to buy with no money and with a full
 * stack, buys, sells and buys back. After each of these it checks money and count against the
 * noted values. smoke_town_shop_table hands out the same rows under the name "town shop".
 */
#include "self_test/closing_phases.hpp"
#include "self_test/smoke_context.hpp"
#include "self_test/smoke_output.hpp"
#include "self_test/world_tables.hpp"

namespace {

// Noted values: the money M, the Repair Kit count C, its price P and P/2.
constexpr std::int32_t money_m = 0;
constexpr std::int32_t count_c = 1;
constexpr std::int32_t price_p = 2;
constexpr std::int32_t half_p = 3;
constexpr std::int32_t kit = 852;

// The last array's entries line up with noted slots 0 to 3, so `prices` weighs P and `halves`
// weighs P/2: money_is(-1, 1) expects M - P + P/2 after one purchase and one sale.
constexpr RequireNotedStep money_is(std::int8_t prices, std::int8_t halves) {
    return RequireNotedStep{SmokeValue::money, 0, money_m, 0, {0, 0, prices, halves}};
}
// The Repair Kit count against the noted C plus `more`; count_is(1) follows a purchase of one kit.
constexpr RequireNotedStep count_is(double more) {
    return RequireNotedStep{SmokeValue::items_held, kit, count_c, more};
}

// Row 3 empties the purse and row 4 fills the stack to 99, so the Enter in each must leave no
// confirmation pending and nothing changed. Row 5 puts the count back before the two Enters that
// buy.
constexpr StepRow shop_rows[] = {
    {1,
     {gate(3589, 17671), TalkStep{183, "town-talk.bmp", 0}, gate(2860, 17707),
      TalkStep{186, "town-interior.bmp", 0}, require(SmokeValue::message_shown, 1),
      require(SmokeValue::shop_stock, 12), require(SmokeValue::shop_stock_item, 0, kit)},
     "Shop stock"},
    {2,
     {NoteValueStep{SmokeValue::money, 0, money_m}, NoteValueStep{SmokeValue::items_held, kit, count_c},
      NoteValueStep{SmokeValue::item_price, kit, price_p},
      NoteValueStep{SmokeValue::item_price, kit, half_p, 2},
      ShotStep{"town-shop.bmp", smoke_frame_dt, FrameRecord::message}, key(smoke_key::enter),
      key(smoke_key::z), money_is(0, 0), count_is(0), require(SmokeValue::message_shown, 1)},
     "Shop cancellation"},
    {3,
     {SetValueStep{SmokeValue::money, 0, 0}, key(smoke_key::enter), require(SmokeValue::confirm_pending, 0),
      require(SmokeValue::money, 0), count_is(0)},
     "Shop funds"},
    {4,
     {SetValueStep{SmokeValue::money, 0, 0, money_m}, SetValueStep{SmokeValue::items_held, kit, 99},
      key(smoke_key::enter), require(SmokeValue::confirm_pending, 0), money_is(0, 0),
      require(SmokeValue::items_held, kit, 99)},
     "Shop capacity"},
    {5,
     {SetValueStep{SmokeValue::items_held, kit, 0, count_c}, KeysStep{{smoke_key::enter, smoke_key::enter}},
      count_is(1), money_is(-1, 0)},
     "Shop purchase"},
    {6,
     {key(smoke_key::right), RequireStep{SmokeValue::sell_list_index, kit, Relation::not_equal, -1}},
     "Shop sale list"},
    {7,
     {ProcedureStep{"shop sale cursor"}, KeysStep{{smoke_key::enter, smoke_key::enter}}, count_is(0),
      money_is(-1, 1)},
     "Shop sale"},
    {8,
     {key(smoke_key::left), KeysStep{{smoke_key::enter, smoke_key::enter}}, count_is(1), money_is(-2, 1)},
     "Return to buying"},
    {9,
     {key(smoke_key::z), gate(2860, 17671), gate(3589, 6), gate(smoke_visit_gate, 4), RoundTripStep{}},
     "Shop checkpoint"},
    {10,
     {print("Town trade ", {{SmokeValue::item_price, kit}, {SmokeValue::money, 0}}),
      SetValueStep{SmokeValue::money, 0, 0, money_m}, SetValueStep{SmokeValue::items_held, kit, 0, count_c}},
     ""},
};

}  // namespace

SmokeTable smoke_town_shop_table() {
    return {"town shop", shop_rows};
}

// Only the context's runner is used.
void smoke_town_shop(SmokeContext& context) {
    run_step_rows(context.run, shop_rows);
}
