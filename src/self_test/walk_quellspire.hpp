#pragma once

#include <cstdint>
#include <string_view>

struct BattleScene;
struct SmokeContext;
struct SmokeOps;

// The procedures the rows from the home town to Bruk's question name.
inline constexpr std::string_view smoke_veloria_keep_procedure = "Veloria return record";
inline constexpr std::string_view smoke_quellspire_audit_procedure = "Quellspire audit";
inline constexpr std::string_view smoke_quellspire_exchange_procedure = "Quellspire exchange";
inline constexpr std::string_view smoke_quellspire_battle_procedure = "Quellspire battle";
inline constexpr std::string_view smoke_quellspire_counts_procedure = "Quellspire audit counts";

// The Veloria return: keeps a record of this moment and the camp menu's
// inventory id list for the roll-back that ends the walkthrough.
void smoke_keep_veloria_return(SmokeContext& context);

// Loads every Quellspire room (odd ids 17953 to 17979) and every room its
// gates lead to, each with a walker, and counts gates, item boxes (whose
// receipts are built) and other placed objects into the context; a loader or
// walker that fails raises its own text.
void smoke_quellspire_audit(SmokeContext& context);

// The boss's pages over its battle, confirmed one by one: each at stage 17,
// with text, and of the same message id as the last or the next; else
// "Quellspire exchange".
void smoke_quellspire_exchange(SmokeContext& context);

// The boss battle, at most 30 turns: a Repair Kit (a Regeneration Kit for a
// pilot at 0) on the weaker of the two pilots at 65 hit points or fewer, an
// attack otherwise, and a "Quellspire hit" line per action. Raises
// "Quellspire commands", "Quellspire defeat" or "Quellspire victory".
void smoke_quellspire_battle(const SmokeOps& ops, BattleScene& battle);
