#pragma once
// Programmer's toolbox: small helpers the station calls by name.

// ---- random numbers ---------------------------------------------------------------------------
// One generator for the whole program. It is deterministic: the same seed gives the same sequence
// on every machine and in every run, so two writes seeded with the same clock second draw the same
// numbers. Not for secrets: salts and keys come from the operating system, never from here.
void SetRandomSeed(unsigned int seed);
// The next number, uniformly distributed from min to max, both ends included (min when max < min).
double Random(double min, double max);
