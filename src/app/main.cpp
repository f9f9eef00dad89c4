/*
 * Entry point: passes the arguments to game_main and returns its exit code unchanged.
 */
#include "app/game_main.hpp"

int main(int argc, char** argv) {
    return game_main(argc, argv);
}
