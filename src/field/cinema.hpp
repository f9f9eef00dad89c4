#pragma once

// Loaders of cinemas: what the game calls. Their stages, and the MRG and
// matrix readers other units share, are in cinema/, one internal header each.

#include "field/room.hpp"
