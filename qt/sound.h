// The desktop's own event sounds: the sound of an event of the freedesktop sound theme, played
// as the user's event-sound setting says, or the bell where no such sound plays.
#pragma once

#include <string>

// Asks for the event's sound by its name in the theme ("complete"); returns at once.
void PlayEventSound(const std::string& eventId);
