// The opening and closing sequences around the spinning object.
#pragma once

void DisplayOpeningGraphics();
void DisplayClosingGraphics();
