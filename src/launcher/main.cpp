/*
 * Starts the launcher and returns its exit code from `main`.
 */
#include "launcher/qt/launcher_dialog.hpp"

int main(int argc, char** argv) {
    return run_launcher(argc, argv);
}
