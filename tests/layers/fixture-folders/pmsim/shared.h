// A header whose name capture has too: capture's own is meant.
#pragma once
