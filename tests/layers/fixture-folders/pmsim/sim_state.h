// The simulation's own state: no other folder's.
#pragma once
