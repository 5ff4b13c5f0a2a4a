// The desktop file's own header.
#pragma once
