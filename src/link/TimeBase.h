#pragma once

// The program's timings are written in program milliseconds. Tests may run the clock faster
// (a scale below 1) instead of shortening the program's constants.
class TimeBase {
  public:
    static double scale();
    static void setScale(double scale);
    // Real milliseconds for a program interval; never below 1 for a positive interval.
    static int toReal(int programMs);
};
