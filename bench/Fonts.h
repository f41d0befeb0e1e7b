#pragma once

// The windows are designed for Tahoma at 11 pixels. Where the system has no
// Tahoma but a compatible font file is installed, make it available to the
// application so that captions fit their designed sizes.
void useTahomaWhereAvailable();
