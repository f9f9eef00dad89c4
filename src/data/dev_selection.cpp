/*
 * Holds the one developer selection, which starts with every field zero.
 */
#include "data/dev_selection.hpp"

DevSelection g_dev_selection;
