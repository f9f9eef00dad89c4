#pragma once

// Loaders of the models that stand in a room: what the game and the other
// field units call. Their stages are in encounter_model/, one internal header
// each.

#include "field/room.hpp"
