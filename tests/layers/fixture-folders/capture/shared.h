// Capture's own header of a name that the simulation has too.
#pragma once
