// The folder whose game the player plays and where it keeps "config.cfg":
// the working folder from then on, since every file is opened by its name.
#pragma once

// Makes that folder the working one, before any file is opened; a fatal
// stop when it cannot be entered.
void EnterGameFolder();
