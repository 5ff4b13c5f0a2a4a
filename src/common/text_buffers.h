// The size of the program's text buffers, which the run driver, the window
// discovery, the window dump and the termination all fill.
#pragma once

// Size of the target pattern, the title buffer and the PM error text buffer.
#define TEXT_BUFFER_SIZE 300
