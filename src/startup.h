#pragma once

// What the whole process needs set once, before the first window is made:
// called right after the application object is made, by the program and by
// every test, benchmark and fuzz target that builds its windows.
void StartUp();
