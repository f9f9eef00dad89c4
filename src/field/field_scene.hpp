#pragma once

// Loaders of rooms and the scenes built like them: what the game and the other
// field units call. The readers they are made of are in field_scene/, one
// internal header per stage.

#include "field/room.hpp"
