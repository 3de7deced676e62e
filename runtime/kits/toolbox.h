#pragma once
// Programmer's toolbox: small helpers the station calls by name.

// ---- random numbers ---------------------------------------------------------------------------
// One generator for the whole program. It is deterministic: the same seed gives the same sequence
// on every machine and in every run, so two writes seeded with the same clock second draw the same
// numbers. Not for secrets: salts and keys come from the operating system, never from here.
void SetRandomSeed(unsigned int seed);
// The next number, uniformly distributed from min to max, both ends included (min when max < min).
double Random(double min, double max);

// ---- panel pictures ---------------------------------------------------------------------------
// Writes the picture of a panel, its controls and child panels included, as a BMP file at the
// panel's full size. A panel that is not on the screen (hidden itself, or inside a view that is not
// shown) is laid out and drawn off the screen, exactly as it would look when shown; nothing
// appears on the screen meanwhile. Returns 0, or a negative code (UIE_BAD_PANEL, UIE_BAD_FILE).
int SavePanelDisplayToFile(int panel, const char* path);
