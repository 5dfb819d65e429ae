// An installed or built player plays the game of the folder it is started
// in, so that one program serves any number of game folders.
#include "host/game_folder.h"

void EnterGameFolder() {}
