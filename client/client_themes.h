// Makes the current character's background and button themes current. The
// main window re-themes its children afterwards.
#pragma once

void switch_themes();
