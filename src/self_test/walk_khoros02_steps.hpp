#pragma once

#include <cstdint>
#include <string_view>

// The procedures the Khoros 02 table's rows name.
inline constexpr std::string_view card_taken_procedure = "Khoros 02 card taken";
inline constexpr std::string_view card_returned_procedure = "Khoros 02 card returned";
inline constexpr std::string_view dn10_kits_procedure = "DN10 kits";
inline constexpr std::string_view lissel_start_procedure = "Lissel start";
inline constexpr std::string_view lissel_restart_procedure = "Lissel restart";

// The card's count while the door is tried without it.
inline constexpr std::int32_t card_count_slot = 0;
// Iluin's hit points and experience while Lissel is the guest.
inline constexpr std::int32_t iluin_hp_kept_slot = 0;
inline constexpr std::int32_t iluin_exp_kept_slot = 1;
