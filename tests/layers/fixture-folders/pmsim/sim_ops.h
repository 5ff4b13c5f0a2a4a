// The simulation's own operations: no other folder's.
#pragma once
