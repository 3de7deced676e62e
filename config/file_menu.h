#pragma once
// The File menu serves the configuration files; an item of another subsystem in it (Open recorded
// run...) goes to the function the application puts here, with the item's identifier.
extern void (*FurtherFileMenuItem)(int menuItem);
