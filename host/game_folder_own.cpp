// A player unpacked with its game plays the game beside it, whichever folder
// a terminal or a file manager starts it in, and keeps "config.cfg" there.
#include <SDL.h>
#include <filesystem>
#include <system_error>

#include "core/machine.h"
#include "host/game_folder.h"

void EnterGameFolder() {
    char* folder = SDL_GetBasePath();
    std::error_code failed;
    if (folder) std::filesystem::current_path(folder, failed);
    if (!folder || failed) fatal_error("Error: Can't enter the player's own folder\n");
    SDL_free(folder);
}
