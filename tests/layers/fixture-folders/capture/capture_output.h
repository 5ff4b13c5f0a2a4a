// Capture's own header.
#pragma once
