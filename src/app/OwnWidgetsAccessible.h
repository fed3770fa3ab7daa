#pragma once

// Makes the program's own widgets (switch, slider, lamp) readable by screen readers: each
// gets an accessible interface with the role, state and value a standard control of its kind
// would have. The widgets call this from their constructors; installing happens once.
void installOwnWidgetsAccessibility();
