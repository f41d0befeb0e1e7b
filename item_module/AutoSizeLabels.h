#pragma once

class QWidget;

// Widens every label under root that is too narrow for its text, keeping its
// left edge: labels size themselves to their caption, so a font wider than
// the one the design was made with never cuts a caption short.
void autoSizeLabels(QWidget *root);
